// SPDX-License-Identifier: BSD-2-Clause
// Prints the paths of the table that this CPU offers, slowest first, one a
// line: the name (as YUVRGB_PATH takes it), a tab, and the CPU feature it
// needs ("-" where every CPU of the build has it). Scripts that run
// something once per path read the first column.
#include <cstdio>

#include "convert/convert.h"

int main() {
    for (const ConvertPath& p : convert_paths()) {
        if (!p.cpu_has()) continue;
        if (std::printf("%s\t%s\n", p.name, *p.cpu_feature != '\0' ? p.cpu_feature : "-") < 0) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
