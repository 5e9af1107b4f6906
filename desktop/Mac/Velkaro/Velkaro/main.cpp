// The macOS-branch program.
int main() { return 0; }
