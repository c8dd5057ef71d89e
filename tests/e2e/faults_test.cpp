// SPDX-License-Identifier: BSD-2-Clause
// Runs under unlucky conditions: full disks, unusable outputs, outputs that
// are inputs under other names, planes that are no regular files, and planes
// that change length while the run reads them. Each ends with its one
// message and status, never claims success for an incomplete output, and
// never changes an input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "avi/avi_reader.h"
#include "avi/avi_truth.h"
#include "avi_players.h"
#include "clip.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes precious = {'k', 'e', 'e', 'p'};
// Where a full disk shows in AVI mode depends on when the writer's buffered
// bytes reach it: at the headers, at a frame, or at the end.
const std::vector<std::string> avi_write_failures = {
    "Error. AVI stream creation failed.\n", "Error. AVIStreamSetFormat failed.\n",
    "Error. AVIStreamWrite failed.\n", "Error. AVI file could not be finished.\n"};

// The message byte for byte, and on standard error why, naming `subject`.
void expect_failure(const ProcessResult& r, const std::string& message, const std::string& subject) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    EXPECT_TRUE(is_diagnostic(r.err, subject)) << r.err;
}

// Progress lines that count towards `frames`, then exactly one of the
// messages, and why on standard error, naming the output.
void expect_failure_after_progress(const ProcessResult& r, int frames, const std::vector<std::string>& messages,
                                   const std::string& output) {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(is_diagnostic(r.err, output)) << r.err;
    bool matched = false;
    for (const std::string& m : messages) {
        if (!r.out.ends_with(m)) continue;
        const int done = reported_frames(r.out.substr(0, r.out.size() - m.size()), frames);
        matched = matched || (done >= 0 && done <= frames);
    }
    EXPECT_TRUE(matched) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300));
}

// The frames of an AVI file, in file order, and their bytes.
Bytes frame_bytes_of(const std::string& path, const AviContents& avi) {
    Bytes all;
    for (const auto& part : avi.movi_frames) {
        for (const FrameRef& f : part) {
            const Bytes b = read_bytes_at(path, f.data_at, f.size);
            all.insert(all.end(), b.begin(), b.end());
        }
    }
    return all;
}

// --- Full disks ---

// An AVI file needs a file: a character device (the null device, /dev/full)
// is refused at the open like a pipe, by name or as standard output, before
// the run converts a frame. (Full disks in AVI mode: the small file system.)
TEST(UnusableOutput, AviIntoACharacterDeviceIsRefusedAtTheOpen) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(4, 2, 3, 1));
    if (windows_program()) {
        // A Windows program (under Wine): NUL with any extension is the null device.
        const ProcessResult r = run_yuvrgb(conversion_args(dir / "clip", "NUL.avi", 4, 2));
        expect_failure(r, "Error when opening the output file.\n", "NUL.avi");
        EXPECT_NE(r.err.find("needs a file"), std::string::npos) << r.err;
        return;
    }
    ASSERT_EQ(symlink("/dev/stdout", (dir / "stdout.avi").c_str()), 0);
    for (const char* device : {"/dev/null", "/dev/full", "/dev/zero"}) {
        SCOPED_TRACE(device);
        if (!file_exists(device)) continue;
        const std::string link = dir / (std::string(device + 5) + ".avi");
        ASSERT_EQ(symlink(device, link.c_str()), 0);
        const ProcessResult named = run_yuvrgb(conversion_args(dir / "clip", link, 4, 2));
        expect_failure(named, "Error when opening the output file.\n", link);
        EXPECT_NE(named.err.find("needs a file"), std::string::npos) << named.err;

        const int fd = open(device, O_WRONLY);
        ASSERT_GE(fd, 0);
        const ProcessResult as_stdout = run_yuvrgb(conversion_args(dir / "clip", dir / "stdout.avi", 4, 2), fd);
        close(fd);
        EXPECT_EQ(as_stdout.status, 1);
        EXPECT_EQ(as_stdout.out, "");
        EXPECT_TRUE(as_stdout.err.starts_with("Error when opening the output file.\n")) << as_stdout.err;
    }
}

std::string system_error(const std::string& call) { return call + ": " + std::strerror(errno); }

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return out.good();
}

// Empty, or why the process could not enter a mount namespace of its own.
std::string enter_own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        // Without the right to mount here: a user namespace gives it, keeping
        // this process's user and group, so that its files stay its own.
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return system_error("unshare of a user and mount namespace");
        if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !write_text("/proc/self/gid_map", gid + " " + gid + " 1")) {
            return system_error("mapping the user namespace");
        }
    }
    // What is mounted here stays here.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return system_error("making mounts private");
    return "";
}

// A small file system that the test may fill: $YUVRGB_SMALL_FS where it is
// set, else a 1 MiB tmpfs that the test mounts itself, in a mount namespace of
// this test process alone (as root; other users in a user namespace of their
// own, where the system allows them), so that nothing outside sees it and it
// goes with the process. (CI mounts one for the Windows program under Wine.)
// The cases run one after the other, each in its own folder there.
struct SmallFileSystem {
    SmallFileSystem() {
        const char* given = std::getenv("YUVRGB_SMALL_FS");
        if (given != nullptr && *given != '\0') {
            path = given;
            return;
        }
        if (windows_program()) {
            why_not = "a program under Wine opens its files through the Wine server, which cannot see a file "
                      "system mounted in this test's own namespace";
            return;
        }
        why_not = enter_own_mount_namespace();
        if (!why_not.empty()) return;
        auto dir = std::make_unique<TempDir>();
        if (mount("tmpfs", dir->path.c_str(), "tmpfs", 0, "size=1m") != 0) {
            why_not = system_error("mount of a 1 MiB tmpfs");
            return;
        }
        mount_point = std::move(dir);
        path = mount_point->path;
    }
    ~SmallFileSystem() {
        if (mount_point) umount2(mount_point->path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    std::string path;     // empty where none could be had
    std::string why_not;  // then: why
    std::unique_ptr<TempDir> mount_point;  // the tmpfs mounted here, if any
};

struct SmallFsCase {
    const char* name;
    int width, height, frames;
    const char* output;  // file name; ".avi" chooses AVI mode
    bool fill_first;     // leave no room at all before the run
    bool fits;
};

const SmallFsCase small_fs_cases[] = {
    {"RawFits", 64, 64, 20, "out.rgb", false, true},
    {"AviFits", 64, 64, 20, "out.avi", false, true},
    {"RawFramesLargerThanTheBuffer", 512, 512, 3, "out.rgb", false, false},
    {"AviFramesLargerThanTheBuffer", 512, 512, 3, "out.avi", false, false},
    {"RawSmallFrames", 64, 64, 120, "out.rgb", false, false},
    {"AviSmallFrames", 64, 64, 120, "out.avi", false, false},
    // Tiny frames: their indexes would need most of the room the frames took,
    // so the frames stay unindexed.
    {"AviNoRoomForTheIndexes", 4, 2, 40000, "out.avi", false, false},
    // No room at all, not even for one tiny frame (or, in a buffered
    // stream, for the last flush).
    {"RawNoRoom", 4, 2, 1, "out.rgb", true, false},
    {"AviNoRoom", 4, 2, 1, "out.avi", true, false},
};

void fill_up(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const Bytes block(4096, 0x55);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

// The AVI file of a failed run tells the truth and holds the frames its
// progress lines counted, as our reader and ffprobe find them.
void expect_avi_holds(const std::string& path, const Bytes& frames, int width, int height, int count, bool probe,
                      AviEnding ending) {
    const size_t stored_frame = (3 * size_t(width) + 3) / 4 * 4 * height;
    const AviContents avi = expect_truthful_avi(path, avi_stored_rows(frames, width), stored_frame, ending);
    EXPECT_EQ(avi.strh.length, uint32_t(count));
    EXPECT_EQ(avi.dmlh_total_frames, uint32_t(count));
    EXPECT_EQ(avi.avih.total_frames, uint32_t(count));
    if (probe) {
        EXPECT_EQ(ffprobe_stream(path)["nb_read_frames"], std::to_string(count));
    }
}

TEST(FullDisk, SmallFileSystem) {
    const SmallFileSystem small_fs;
    if (small_fs.path.empty()) {
        const std::string why = "no small file system to fill (" + small_fs.why_not +
                                "); set YUVRGB_SMALL_FS to a small writable file system (a 1 MiB tmpfs, say) "
                                "to run this here";
        if (running_in_ci()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    // Without ffprobe (and only outside CI) the files are judged by our reader alone.
    const bool probe = ffmpeg_missing().empty();
    if (!probe && running_in_ci()) FAIL() << "player missing under CI: " << ffmpeg_missing();
    TempDir inputs;
    for (const SmallFsCase& c : small_fs_cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = small_fs.path + "/" + c.name;
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        if (c.fill_first) fill_up(folder + "/filler");
        const Clip clip = random_clip(c.width, c.height, c.frames, 3);
        write_clip(inputs / "clip", clip);
        const std::string output = folder + "/" + c.output;
        const bool avi = std::strstr(c.output, ".avi") != nullptr;
        const ProcessResult r = run_yuvrgb(conversion_args(inputs / "clip", output, c.width, c.height));
        if (c.fits) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out, progress_lines(c.frames));
            const Bytes frames = model_frames(clip, c.width, c.height, c.width / 2, c.height / 2, c.frames);
            if (avi) {
                expect_avi_holds(output, frames, c.width, c.height, c.frames, probe, AviEnding::finished);
            } else {
                EXPECT_TRUE(read_file(output) == frames);
            }
        } else {
            expect_failure_after_progress(r, c.frames, avi ? avi_write_failures : std::vector<std::string>{
                                                                                     "Error. fwrite failed.\n"},
                                          output);
            // The file keeps the whole frames that the progress lines counted.
            const int kept = reported_frames(r.out.substr(0, r.out.rfind("Error")), c.frames);
            const Bytes frames = model_frames(clip, c.width, c.height, c.width / 2, c.height / 2, std::max(kept, 0));
            if (c.fill_first) {
                EXPECT_EQ(kept, 0);
                EXPECT_EQ(read_file(output).size(), 0u);
            } else if (avi) {
                expect_avi_holds(output, frames, c.width, c.height, kept, probe, AviEnding::cut_short);
            } else {
                EXPECT_EQ(read_file(output).size(), frames.size());
                EXPECT_TRUE(read_file(output) == frames);
            }
        }
        EXPECT_EQ(read_file(inputs / "clip.y"), clip.y);
        std::filesystem::remove_all(folder);
    }
}

// A file size limit (ulimit -f) shows as a failed write, not as the
// SIGXFSZ that would end the run with nothing finished: the program ignores
// that signal itself, so the child here starts with its default action. The
// limit falls inside the third frame; the file keeps the two before it.
TEST(FileSizeLimit, IsAFailedWriteAndTheFileKeepsItsWholeFrames) {
    if (launched()) GTEST_SKIP() << "an emulator may not take SIGXFSZ as the program does";
    constexpr int w = 32, h = 32, frames = 5;
    const size_t frame_bytes = 3 * w * h;
    const bool probe = ffmpeg_missing().empty();
    for (const char* name : {"out.rgb", "out.avi"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const Clip clip = random_clip(w, h, frames, 17);
        write_clip(dir / "clip", clip);
        const std::string output = dir / name;
        const bool avi = std::string(name).ends_with(".avi");
        // Halfway through the third frame, as a run without the limit lays it out.
        const std::string whole = dir / (std::string("whole-") + name);
        ASSERT_EQ(run_yuvrgb(conversion_args(dir / "clip", whole, w, h)).status, 0);
        const int64_t third_frame_at = avi ? frames_present(read_avi(whole))[2].data_at : 2 * frame_bytes;
        const auto limit = static_cast<rlim_t>(third_frame_at + frame_bytes / 2);
        ProcessResult r;
        {
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const auto saved_handler = signal(SIGXFSZ, SIG_DFL);
            const rlimit limited{limit, saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);
            r = run_yuvrgb(conversion_args(dir / "clip", output, w, h));
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, saved_handler);
        }
        EXPECT_EQ(r.signal, 0);
        expect_failure_after_progress(r, frames, {avi ? "Error. AVIStreamWrite failed.\n" : "Error. fwrite failed.\n"},
                                      output);
        const int kept = reported_frames(r.out.substr(0, r.out.rfind("Error")), frames);
        EXPECT_EQ(kept, 2);
        const Bytes expected = model_frames(clip, w, h, w / 2, h / 2, std::max(kept, 0));
        if (avi) {
            expect_avi_holds(output, expected, w, h, kept, probe, AviEnding::cut_short);
        } else {
            EXPECT_TRUE(read_file(output) == expected) << read_file(output).size() << " bytes";
        }
    }
}

// --- Outputs that cannot be written, or that are inputs ---

struct OutputCase {
    const char* name;
    const char* output;   // relative to the test folder
    const char* message;  // the one message of the run
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class UnusableOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(UnusableOutput, FailsBeforeAnyFrame) {
    TempDir dir;
    const Clip clip = random_clip(4, 2, 2, 4);
    write_clip(dir / "clip", clip);
    for (const char* folder : {"folder.avi", "folder.rgb"}) ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    expect_failure(run_yuvrgb(conversion_args(dir / "clip", dir / GetParam().output, 4, 2)),
                   GetParam().message, dir / GetParam().output);
    for (const char* folder : {"folder.avi", "folder.rgb"}) EXPECT_TRUE(std::filesystem::is_empty(dir / folder));
    EXPECT_EQ(read_file(dir / "clip.y"), clip.y);
}

// Folders in the output's place, or a plane file where its folder should be.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableOutput,
    testing::Values(OutputCase{"AviOntoAFolder", "folder.avi", "Error when opening the output file.\n"},
                    OutputCase{"RawOntoAFolder", "folder.rgb", "Error. Output file could not be opened.\n"},
                    OutputCase{"AviBelowAFile", "clip.y/out.avi", "Error when opening the output file.\n"},
                    OutputCase{"RawBelowAFile", "clip.y/out.rgb", "Error. Output file could not be opened.\n"}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The clip's prefix contains ".avi", so that the plane names themselves choose AVI mode.
TEST(OutputIsAnInput, RefusedInAviModeUnderEveryName) {
    TempDir dir;
    const std::string prefix = dir / "take.avi";
    const Clip clip = random_clip(4, 2, 2, 6);
    write_clip(prefix, clip);
    ASSERT_EQ(symlink((prefix + ".u").c_str(), (dir / "link.avi").c_str()), 0);
    ASSERT_EQ(symlink((dir / "link.avi").c_str(), (dir / "chain.avi").c_str()), 0);
    ASSERT_EQ(link((prefix + ".v").c_str(), (dir / "hard.avi").c_str()), 0);
    for (const std::string& output : {prefix + ".y", prefix + ".v", dir / "link.avi", dir / "chain.avi",
                                      dir / "hard.avi", dir.path + "/./take.avi.u"}) {
        SCOPED_TRACE(output);
        expect_failure(run_yuvrgb(conversion_args(prefix, output, 4, 2)),
                       "Error. Output file is one of the input files.\n", output);
    }
    EXPECT_EQ(read_file(prefix + ".y"), clip.y);
    EXPECT_EQ(read_file(prefix + ".u"), clip.u);
    EXPECT_EQ(read_file(prefix + ".v"), clip.v);
}

// A run that cannot start leaves an earlier AVI file as it was.
TEST(OutputIsAnInput, EarlierAviSurvivesARunThatCannotStart) {
    TempDir dir;
    write_file(dir / "old.avi", precious);
    write_file(dir / "clip.y", random_bytes(8, 1));
    write_file(dir / "clip.u", random_bytes(2, 2));
    write_file(dir / "clip.v", random_bytes(3, 3));
    expect_failure(run_yuvrgb(conversion_args(dir / "clip", dir / "old.avi", 4, 2)),
                   "Input file lengths are inconsistent.\n", dir / "clip.y, " + dir / "clip.u, " + dir / "clip.v");
    std::filesystem::remove(dir / "clip.v");
    expect_failure(run_yuvrgb(conversion_args(dir / "clip", dir / "old.avi", 4, 2)),
                   "Unable to open file " + dir / "clip.v" + ".\n", dir / "clip.v");
    EXPECT_EQ(read_file(dir / "old.avi"), precious);
}

// --- Planes that are no regular files ---

// A FIFO has no length and would block the open until some writer came.
TEST(PlaneNotRegular, FifoIsRefusedAtOnce) {
    for (const char* extension : {"y", "u", "v"}) {
        SCOPED_TRACE(extension);
        TempDir dir;
        write_clip(dir / "clip", random_clip(4, 2, 1, 8));
        const std::string plane = dir / "clip." + extension;
        ASSERT_EQ(unlink(plane.c_str()), 0);
        ASSERT_EQ(mkfifo(plane.c_str(), 0644), 0);
        for (const char* output : {"out.rgb", "out.avi"}) {
            expect_failure(run_yuvrgb(conversion_args(dir / "clip", dir / output, 4, 2)),
                           "Unable to open file " + plane + ".\n", plane);
            EXPECT_FALSE(file_exists(dir / output));
        }
    }
}

TEST(PlaneNotRegular, FolderInAviMode) {
    TempDir dir;
    write_clip(dir / "clip", random_clip(4, 2, 1, 8));
    ASSERT_EQ(unlink((dir / "clip.u").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "clip.u").c_str(), 0755), 0);
    expect_failure(run_yuvrgb(conversion_args(dir / "clip", dir / "out.avi", 4, 2)),
                   "Unable to open file " + dir / "clip.u" + ".\n", dir / "clip.u");
    EXPECT_FALSE(file_exists(dir / "out.avi"));
}

// --- Planes that change length during the run ---
//
// The run's standard output is a pipe, so its progress lines arrive in blocks
// of a few kilobytes: the first block proves the run is in its frame loop,
// well past measuring the planes. While the test does not read on, the run
// cannot get further than the pipe's capacity in progress lines, far fewer
// than the clip's frames, so the change always lands inside the loop.

constexpr int change_w = 16, change_h = 16, change_frames = 20000;

struct ChangeCase {
    const char* name;
    const char* output;
    const char* cut;  // the planes cut to nothing, "yuv" or one of them; "": more frames are appended to each
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PlanesChangeLength : public testing::TestWithParam<ChangeCase> {};

void append_file(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

// A plane cut short ends the run as if its frames had run out, with one
// line on standard error that names the plane that ended and says after how
// many frames; planes that grow change nothing.
TEST_P(PlanesChangeLength, EndsWithTheFramesReadAndTellsOfACut) {
    const ChangeCase& c = GetParam();
    TempDir dir;
    const Clip clip = random_clip(change_w, change_h, change_frames, 12);
    write_clip(dir / "clip", clip);
    const std::string output = dir / c.output;

    ChildProcess run = start_yuvrgb(conversion_args(dir / "clip", output, change_w, change_h));
    ASSERT_TRUE(read_output(run, 1));
    const bool shrink = *c.cut != '\0';
    if (shrink) {
        for (const char* ext = c.cut; *ext != '\0'; ++ext) {
            ASSERT_EQ(truncate((dir / "clip." + std::string(1, *ext)).c_str(), 0), 0);
        }
    } else {
        const Clip more = random_clip(change_w, change_h, 10, 13);
        append_file(dir / "clip.y", more.y);
        append_file(dir / "clip.u", more.u);
        append_file(dir / "clip.v", more.v);
    }
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.status, 0);
    const int written = reported_frames(r.out, change_frames);
    ASSERT_GT(written, 0) << r.out.substr(0, 200);
    if (shrink) {
        EXPECT_LT(written, change_frames);
        // The run may have read a frame's first planes before the test cut them.
        bool named_a_cut_plane = false;
        for (const char* ext = c.cut; *ext != '\0'; ++ext) {
            named_a_cut_plane |= r.err == "yuvrgb: " + dir / "clip." + std::string(1, *ext) + ": ended after " +
                                              std::to_string(written) + " of " + std::to_string(change_frames) +
                                              " frames\n";
        }
        EXPECT_TRUE(named_a_cut_plane) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(written, change_frames);
    }

    // The frames written are those of a run over exactly that many frames.
    const size_t luma = size_t(change_w) * change_h;
    Clip head = {Bytes(clip.y.begin(), clip.y.begin() + written * luma),
                 Bytes(clip.u.begin(), clip.u.begin() + written * luma / 4),
                 Bytes(clip.v.begin(), clip.v.begin() + written * luma / 4)};
    write_clip(dir / "head", head);
    ASSERT_EQ(run_yuvrgb(conversion_args(dir / "head", dir / "head.rgb", change_w, change_h)).status, 0);
    const Bytes expected = read_file(dir / "head.rgb");
    if (std::strstr(c.output, ".avi") == nullptr) {
        EXPECT_TRUE(read_file(output) == expected);
        return;
    }
    const AviContents avi = read_avi(output);
    EXPECT_TRUE(avi.problems.empty()) << outline(avi.top);
    EXPECT_EQ(avi.avih.total_frames, uint32_t(written));
    EXPECT_EQ(avi.strh.length, uint32_t(written));
    EXPECT_EQ(avi.dmlh_total_frames, uint32_t(written));
    EXPECT_EQ(indexed_frames(avi).size(), size_t(written));
    EXPECT_TRUE(frame_bytes_of(output, avi) == expected);
    // And an independent player finds the same frames.
    REQUIRE_PLAYER(ffmpeg_missing());
    EXPECT_EQ(ffprobe_stream(output)["nb_read_frames"], std::to_string(written));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanesChangeLength,
                         testing::Values(ChangeCase{"RawShrinks", "out.rgb", "yuv"},
                                         ChangeCase{"AviShrinks", "out.avi", "yuv"},
                                         ChangeCase{"RawUShrinks", "out.rgb", "u"},
                                         ChangeCase{"AviVShrinks", "out.avi", "v"},
                                         ChangeCase{"RawGrows", "out.rgb", ""},
                                         ChangeCase{"AviGrows", "out.avi", ""}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// One I420 file, counted at the start and cut to nothing during the run:
// the run ends with the frames it read, status 0, and a line on standard
// error that says the file ended early (after a whole frame, or inside one).
TEST(OneFileInput, CutDuringTheRunEndsWithTheFramesReadAndSaysSo) {
    TempDir dir;
    const Clip clip = random_clip(change_w, change_h, change_frames, 14);
    Bytes file;
    const size_t luma = size_t(change_w) * change_h;
    for (int k = 0; k < change_frames; ++k) {
        file.insert(file.end(), clip.y.begin() + k * luma, clip.y.begin() + (k + 1) * luma);
        file.insert(file.end(), clip.u.begin() + k * luma / 4, clip.u.begin() + (k + 1) * luma / 4);
        file.insert(file.end(), clip.v.begin() + k * luma / 4, clip.v.begin() + (k + 1) * luma / 4);
    }
    const std::string input = dir / "clip.yuv";
    write_file(input, file);
    ChildProcess run = start_yuvrgb(conversion_args(input, dir / "out.rgb", change_w, change_h));
    ASSERT_TRUE(read_output(run, 1));
    ASSERT_EQ(truncate(input.c_str(), 0), 0);
    const ProcessResult r = finish(run);
    EXPECT_EQ(r.status, 0);
    const int written = reported_frames(r.out, change_frames);
    ASSERT_GT(written, 0) << r.out.substr(0, 200);
    ASSERT_LT(written, change_frames);
    const std::string k = std::to_string(written);
    const std::string at_a_frame = "yuvrgb: " + input + ": ended after " + k + " of " + std::to_string(change_frames) +
                                   " frames\n";
    const std::string inside_one = "yuvrgb: " + input + ": ended inside frame " + std::to_string(written + 1) +
                                   "; the " + k + " whole frames before it are converted\n";
    EXPECT_TRUE(r.err == at_a_frame || r.err == inside_one) << r.err;
    EXPECT_EQ(read_file(dir / "out.rgb").size(), size_t(written) * 3 * luma);
}

}  // namespace
