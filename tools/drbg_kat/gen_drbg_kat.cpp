// gen-drbg-kat FILE: writes the known-answer table of the DRBG self-tests (crypto's drbg_kat_data.cpp) to FILE, from
// fixed pseudo-random inputs and OpenSSL's own DRBGs as the reference. Run by scripts/gen-drbg-kat; the test
// DrbgKat.TheTableInTheSourceIsTheGeneratorsOwn checks that the table in the source is what this writes.
// Exit status 0 when written, 1 when the reference failed or the file cannot be written, 2 for bad arguments.
#include <cstdio>
#include <string>

#include "drbg_kat_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-drbg-kat FILE\n");
        return 2;
    }
    std::string failed;
    const std::string table = drbgref::katTable(&failed);
    if (table.empty()) {
        std::fprintf(stderr, "gen-drbg-kat: OpenSSL's DRBG refused the variant %s\n", failed.c_str());
        return 1;
    }
    FILE* f = std::fopen(argv[1], "w");
    const bool written = f != nullptr && std::fwrite(table.data(), 1, table.size(), f) == table.size();
    if (f == nullptr || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "gen-drbg-kat: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
