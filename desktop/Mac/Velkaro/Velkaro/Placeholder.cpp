// Holds the library's place until the program's code arrives.
namespace velkaro_mac {
int Placeholder() { return 0; }
}  // namespace velkaro_mac
