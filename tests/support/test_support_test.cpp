// SPDX-License-Identifier: BSD-2-Clause
// The tests' own child runner: every child ends by its deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

TEST(ChildProcess, OneThatOutlivesItsDeadlineIsKilled) {
    // exec turns the shell into sleep, so the kill hits the process that holds the pipes; a sleep
    // orphaned by a killed shell would keep their write ends open.
    const ProcessResult r = run_process({"sh", "-c", "echo started; exec sleep 600"}, -1, std::chrono::seconds(1));
    EXPECT_EQ(r.status, -2);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.out, "started\n");

    ChildProcess forked = start_forked(
        [](int out) {
            // A failed or short write ends the child with status 1, which the -2 check below tells
            // apart from a kill at the deadline.
            if (write(out, "started\n", 8) != 8) return 1;
            pause();
            return 0;
        },
        std::chrono::seconds(1));
    const ProcessResult f = finish(forked);
    EXPECT_EQ(f.status, -2);
    EXPECT_EQ(f.signal, SIGKILL);
    EXPECT_EQ(f.out, "started\n");
}

TEST(ChildProcess, AForkedCopyHandsBackWhatItWroteAndItsStatus) {
    // Status 4 can only come from a complete write of both bytes.
    ChildProcess child = start_forked([](int out) { return write(out, "ab", 2) == 2 ? 4 : 1; });
    const ProcessResult r = finish(child);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "ab");
}

TEST(ChildProcess, OneThatEndsInTimeGivesItsStatusAndOutputs) {
    // The doubled backslashes leave the escapes for the shell's printf to turn into CR LF.
    const ProcessResult r = run_process({"sh", "-c", "printf 'a\\r\\n'; echo b >&2; exit 3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "a\r\n");  // only the converter's lines, when launched, lose their CR
    EXPECT_EQ(r.err, "b\n");
}

}  // namespace
