// A process killed at any moment of a save loses nothing and doubles
// nothing: after reopening, every capture is either still where it was or
// in the library exactly once, every row has its file and every media file
// its row. One process writes a library at a time.

#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace lumo {
namespace {

using test::LibraryFixture;
using test::TemporaryDirectory;
namespace fs = std::filesystem;
using Step = PhotoLibrary::SaveStep;

// How a capture is offered to the library. Rename and MoveAcrossFilesystems build the same
// request; what separates them is the forceCrossDevice fault in the options. The kill loop makes a
// Road from a number 0 to 3, so the list must keep four values counted from 0.
enum class Road { Rename, MoveAcrossFilesystems, Copy, Bytes };

const char* roadName(Road road) {
    switch (road) {
    case Road::Rename: return "Rename";
    case Road::MoveAcrossFilesystems: return "MoveAcrossFilesystems";
    case Road::Copy: return "Copy";
    case Road::Bytes: return "Bytes";
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new road has no name.
    return "?";
}

// A JPEG that says which capture it is after its end marker.
std::string captureBytes(const std::string& jpeg, int number) { return jpeg + "capture-" + std::to_string(number) + "."; }

// Takes the last mark, so the same text inside the picture's own bytes would not mislead it. The
// number starts 8 characters on, after "capture-", and ends at the dot: "capture-12." gives 12.
// Bytes without a mark give -1.
int captureNumber(const std::string& bytes) {
    const size_t at = bytes.rfind("capture-");
    if (at == std::string::npos)
        return -1;
    return std::stoi(bytes.substr(at + 8));
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when this
// returns.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Leaves the faults at their defaults. Children that must die or cross filesystems set them on the
// returned copy, and the parent reopens without them.
PhotoLibrary::Options optionsFor(const fs::path& library, const fs::path& media) {
    PhotoLibrary::Options options;
    options.folder = library.string();
    options.mediaFolder = media.string();
    return options;
}

// For Bytes the source gives only the file name and the library is not told its path, so the file
// there must survive the save. For the other roads the library gets the path, and shouldMoveFile
// says whether it may take the file away.
AssetCreationRequest requestFor(Road road, const std::string& source, const std::string& bytes) {
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    if (road == Road::Bytes) {
        request.data = std::vector<uint8_t>(bytes.begin(), bytes.end());
        request.fileName = fs::path(source).filename().string();
    } else {
        request.filePath = source;
        request.shouldMoveFile = road != Road::Copy;
    }
    return request;
}

// What a reopened library holds against the captures that were offered.
struct Outcome {
    std::map<int, int> inLibrary;  // capture → rows holding it
    int rows = 0;
    int mediaFiles = 0;
    // Counted and then skipped, since there are no bytes to compare.
    int rowsWithoutFile = 0;
    int wrongBytes = 0;
};

// Looks from both sides: from each row to its file, then over the files on disk. Equal totals
// alone could hide two rows sharing one file beside a file without a row; inLibrary shows that as
// a capture counted twice.
Outcome inspect(PhotoLibrary& library, const fs::path& media, const std::string& jpeg) {
    Outcome outcome;
    auto rows = library.fetchAssets({});
    EXPECT_TRUE(rows.ok());
    for (const auto& row : rows.value()) {
        ++outcome.rows;
        if (!fs::exists(row.path)) {
            ++outcome.rowsWithoutFile;
            continue;
        }
        const std::string bytes = test::readFileBytes(row.path);
        const int number = captureNumber(bytes);
        // Rebuilds the capture from the number it claims and compares all of it, so a file cut
        // short or mixed up is caught. A file without a mark has the number -1 and cannot match,
        // because the rebuilt text would end in "capture--1.".
        if (bytes != captureBytes(jpeg, number))
            ++outcome.wrongBytes;
        ++outcome.inLibrary[number];
    }
    // Names starting with a dot are not counted as media files. Subfolders are walked too, so a
    // file placed deeper would still be found.
    for (const auto& entry : fs::recursive_directory_iterator(media))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            ++outcome.mediaFiles;
    return outcome;
}

// Runs `work` in a child process; its end as waitpid reports it.
int inChild(const std::function<void()>& work, const std::function<void(pid_t)>& whileRunning = {}) {
    // The child works on a copy of the parent's memory: a failed expectation in it would not reach
    // the parent's results. It therefore reports by exit status, by signal or through a pipe. It
    // leaves by _exit, which runs no destructors and no exit handlers of the test program.
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    // Runs in the parent before the wait. A child that blocks on a pipe must be released in here,
    // or waitpid would not return.
    if (whileRunning)
        whileRunning(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct StepCase {
    Road road;
    Step step;
};

// Holds no state of its own; the road and the step come from the parameter, and each case builds
// its own folders.
class SaveKilledAtStep : public testing::TestWithParam<StepCase> {};

TEST_P(SaveKilledAtStep, LeavesTheCaptureInExactlyOnePlace) {
    const StepCase c = GetParam();
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures";
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a string cannot
    // do.
    const std::string jpeg = [&] {
        const std::string seed = folder.file("seed.JPG");
        EXPECT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, seed), "");
        return test::readFileBytes(seed);
    }();
    const std::string source = folder.file("20240102030405.JPG");
    const std::string bytes = captureBytes(jpeg, 7);
    writeBytes(source, bytes);
    { ASSERT_TRUE(PhotoLibrary::open(optionsFor(library, media)).ok()); }

    // Exit codes 2 (the library did not open) and 3 (the save returned alive) are normal ends, so
    // both fail the SIGKILL check below. Without it, a step that is not reached would look like a
    // save that survived its kill.
    const int status = inChild([&] {
        PhotoLibrary::Options options = optionsFor(library, media);
        // Both folders lie in one temporary directory, where a plain rename would do, so the other
        // road has to be forced.
        options.faults.forceCrossDevice = c.road == Road::MoveAcrossFilesystems;
        options.faults.dieAtStep = int(c.step);
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok())
            ::_exit(2);
        (void)opened.value()->createAsset(requestFor(c.road, source, bytes));
        ::_exit(3);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at its step";

    auto reopened = PhotoLibrary::open(optionsFor(library, media));
    ASSERT_TRUE(reopened.ok()) << reopened.error().description;
    const Outcome outcome = inspect(*reopened.value(), media, jpeg);
    // Relies on the order of the SaveStep values: staged and journalled come before placed,
    // committed and sourceRemoved after it. Killed before placed, the save must be undone on
    // reopening; from placed on it must be finished, even though the kill came before committed.
    const bool placed = c.step >= Step::placed;
    EXPECT_EQ(outcome.rows, placed ? 1 : 0);
    EXPECT_EQ(outcome.mediaFiles, outcome.rows) << "a media file without a row, or a row without a file";
    EXPECT_EQ(outcome.rowsWithoutFile, 0);
    EXPECT_EQ(outcome.wrongBytes, 0);
    const bool moved = c.road == Road::Rename || c.road == Road::MoveAcrossFilesystems;
    // A Rename killed at journalled keeps its source and one killed at placed does not. Copy and
    // Bytes keep theirs at every step.
    EXPECT_EQ(fs::exists(source), !(moved && placed)) << "a moved capture is in one place, a copied one stays";
    if (fs::exists(source))
        EXPECT_EQ(test::readFileBytes(source), bytes);
    EXPECT_TRUE(fs::is_empty(library / PhotoLibrary::kStagingFolderName)) << "nothing half-copied is left";
}

// Four roads by four steps and one more make 17 cases. A step may be listed only for a road that
// reaches it, since a child that runs past its step exits with 3 and fails the case.
std::vector<StepCase> stepCases() {
    std::vector<StepCase> cases;
    for (Road road : {Road::Rename, Road::MoveAcrossFilesystems, Road::Copy, Road::Bytes})
        for (Step step : {Step::staged, Step::journalled, Step::placed, Step::committed})
            cases.push_back({road, step});
    cases.push_back({Road::MoveAcrossFilesystems, Step::sourceRemoved});
    return cases;
}

// Names the cases by road and by the step's number, such as "RenameAt" and a digit. Test names
// must be unique and may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SaveKilledAtStep, testing::ValuesIn(stepCases()), [](const auto& info) {
    return std::string(roadName(info.param.road)) + "At" + std::to_string(int(info.param.step));
});

// A child saving captures one after another, killed at a random moment, many
// times over the same library.
TEST(PhotoLibraryKillLoop, NoCaptureIsLostOrDoubledWhereverTheSaverDies) {
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures";
    const fs::path captures = folder.path() / "captures";
    fs::create_directories(captures);
    const std::string seed = folder.file("seed.JPG");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, seed), "");
    const std::string jpeg = test::readFileBytes(seed);
    { ASSERT_TRUE(PhotoLibrary::open(optionsFor(library, media)).ok()); }

    // 24 rounds of 12 make 288 captures, all offered to the same library.
    constexpr int kRounds = 24;
    constexpr int kPerRound = 12;
    // The fixed seed repeats the same draws on each run. Where a kill lands still varies with
    // scheduling.
    std::mt19937 random(20240102);
    std::map<int, Road> roads;
    std::map<int, std::string> sources;
    int next = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> numbers;
        for (int i = 0; i < kPerRound; ++i, ++next) {
            // 12 is a multiple of 4, so without the round each position would get the same road
            // every time. With it, the first capture is a Rename in round 0 and, at (12 + 1) % 4 =
            // 1, a MoveAcrossFilesystems in round 1.
            const Road road = Road((next + round) % 4);
            roads[next] = road;
            // Captures of the same second share a name; the library tells them apart.
            sources[next] = (captures / ("2024010203040" + std::to_string(next % 3) + "-" + std::to_string(next) +
                                         ".JPG"))
                                .string();
            writeBytes(sources[next], captureBytes(jpeg, next));
            // next runs on across rounds, so a number names one capture in the whole test and is
            // offered for saving at most once.
            numbers.push_back(next);
        }
        // The child reports each save it finished; the kill comes after a
        // random number of them and a random moment more, whatever the
        // machine's speed.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // Set for the whole child, so here the round decides how files are moved: Rename and
        // MoveAcrossFilesystems both ask for a plain move, and are forced across filesystems in
        // odd rounds.
        const bool acrossFilesystems = round % 2 == 1;
        const int savesBeforeKill = std::uniform_int_distribution<int>(0, kPerRound - 1)(random);
        const int killAfterUs = std::uniform_int_distribution<int>(0, 3000)(random);
        // The status is ignored: a child that finished all its saves before the kill is as good an
        // end as a killed one.
        inChild(
            [&] {
                ::close(pipeEnds[0]);
                // From the second round on, this opening also meets whatever the previous kill
                // left behind, so recovery is tested again and again on a library that keeps
                // growing.
                PhotoLibrary::Options options = optionsFor(library, media);
                options.faults.forceCrossDevice = acrossFilesystems;
                auto opened = PhotoLibrary::open(options);
                if (!opened.ok())
                    ::_exit(2);
                (void)!::write(pipeEnds[1], "o", 1);
                for (int number : numbers) {
                    (void)opened.value()->createAsset(
                        requestFor(roads[number], sources[number], captureBytes(jpeg, number)));
                    (void)!::write(pipeEnds[1], "s", 1);
                }
                ::_exit(0);
            },
            [&](pid_t child) {
                ::close(pipeEnds[1]);
                char report = 0;
                // The first byte heard is the "o" of the opening, hence <=: a count of 3 waits for
                // the opening and three saves, a count of 0 for the opening alone. If the child
                // exits early the pipe closes, read returns 0 and the loop ends.
                for (int heard = 0; heard <= savesBeforeKill && ::read(pipeEnds[0], &report, 1) == 1; ++heard) {
                }
                ::close(pipeEnds[0]);
                // The child is not waited for until after the kill, so even if it has already
                // ended its process id cannot have passed to another process.
                std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
                ::kill(child, SIGKILL);
            });
    }

    auto reopened = PhotoLibrary::open(optionsFor(library, media));
    ASSERT_TRUE(reopened.ok()) << reopened.error().description;
    const Outcome outcome = inspect(*reopened.value(), media, jpeg);
    EXPECT_EQ(outcome.rowsWithoutFile, 0);
    EXPECT_EQ(outcome.wrongBytes, 0);
    EXPECT_EQ(outcome.mediaFiles, outcome.rows) << "a media file without a row";
    int saved = 0;
    for (int number = 0; number < next; ++number) {
        SCOPED_TRACE(std::string(roadName(roads[number])) + " capture " + std::to_string(number));
        // A capture with no row is not an error in itself: the kill may have come before its turn.
        // What counts is where its source is, checked below.
        const int copies = outcome.inLibrary.count(number) ? outcome.inLibrary.at(number) : 0;
        EXPECT_LE(copies, 1) << "saved twice";
        saved += copies;
        const bool kept = fs::exists(sources[number]);
        // Adding the two catches both faults at once: 0 means the capture is nowhere, 2 that it is
        // in both places.
        if (roads[number] == Road::Rename || roads[number] == Road::MoveAcrossFilesystems)
            EXPECT_EQ(kept + copies, 1) << (kept ? "kept and saved" : "lost");
        else
            EXPECT_TRUE(kept) << "a copy's source is the caller's";
    }
    EXPECT_GT(saved, 0) << "no save ever finished: the kills came too early to test anything";
    EXPECT_TRUE(fs::is_empty(library / PhotoLibrary::kStagingFolderName));
}

// A process killed after a deletion's rows went and before their files did:
// the next opening removes the files, so no deleted asset comes back; a
// file put at the same place since is someone's new one, and stays.
TEST(PhotoLibraryDeletion, AKillBetweenTheRowsAndTheFilesBringsNothingBack) {
    struct Case {
        const char* name;
        bool replacedSince;
    };
    for (const Case c : {Case{"left as it was", false}, Case{"replaced by the user since", true}}) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const fs::path library = folder.path() / "data";
        const fs::path media = folder.path() / "Pictures";
        std::vector<std::string> identifiers;
        std::vector<std::string> paths;
        {
            // The library object lives in this inner block so that its lock is released before the
            // child opens the same library; a child still facing the lock would exit with 2.
            auto opened = PhotoLibrary::open(optionsFor(library, media));
            ASSERT_TRUE(opened.ok()) << opened.error().description;
            for (const char* name : {"20240102030405.JPG", "20240102030406.JPG"}) {
                const std::string source = folder.file(name);
                ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
                AssetCreationRequest request;
                request.resourceType = AssetResourceType::photo;
                request.filePath = source;
                request.shouldMoveFile = true;
                identifiers.push_back(opened.value()->createAsset(request).value());
                // Expects the library to keep the file's name directly in the media folder. The
                // existence checks below would fail if it did not.
                paths.push_back((media / name).string());
            }
        }
        const int status = inChild([&] {
            PhotoLibrary::Options options = optionsFor(library, media);
            // Dies once the rows are gone and while the files are still there, which the check on
            // paths[0] confirms.
            options.faults.dieAtDeleteStep = int(PhotoLibrary::DeleteStep::rowsRemoved);
            auto opened = PhotoLibrary::open(options);
            if (!opened.ok())
                ::_exit(2);
            (void)opened.value()->deleteAssets({identifiers[0]});
            ::_exit(3);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at its step";
        ASSERT_TRUE(fs::exists(paths[0])) << "the kill came after the file went: nothing to test";
        if (c.replacedSince) {
            fs::remove(paths[0]);
            // A different picture under the same name: the path matches the deleted asset but the
            // content does not, so a cleanup that went by path alone would remove the user's file.
            ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, paths[0]), "");
        }

        auto reopened = PhotoLibrary::open(optionsFor(library, media));
        ASSERT_TRUE(reopened.ok()) << reopened.error().description;
        const auto rows = reopened.value()->fetchAssets({}).value();
        std::set<std::string> ids;
        for (const auto& row : rows)
            ids.insert(row.localIdentifier);
        EXPECT_TRUE(ids.count(identifiers[1])) << "the asset not deleted keeps its row";
        EXPECT_FALSE(ids.count(identifiers[0])) << "the deleted asset keeps no row";
        EXPECT_TRUE(fs::exists(paths[1]));
        EXPECT_EQ(fs::exists(paths[0]), c.replacedSince);
        // With a replacement there are two rows: the asset that was kept and the new file, indexed
        // under an identifier other than the deleted one. Without it only the kept asset remains.
        EXPECT_EQ(rows.size(), c.replacedSince ? 2u : 1u) << "only a new file is indexed";

        // A later opening has nothing left to do.
        reopened.value().reset();
        auto again = PhotoLibrary::open(optionsFor(library, media));
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value()->countAssets({}).value(), int64_t(rows.size()));
    }
}

TEST(PhotoLibraryLock, ASecondProcessIsToldTheLibraryIsInUse) {
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures";
    // ready carries the child's answer to the parent, release the parent's word that the child may
    // end.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // A copy still being made by the holder, which the other opening must not touch.
    const fs::path inFlight = library / PhotoLibrary::kStagingFolderName / "incoming-holder.tmp";
    // The holder has to be a real second process, because two library objects within one process
    // share the lock.
    inChild(
        [&] {
            auto opened = PhotoLibrary::open(optionsFor(library, media));
            // Written only after the opening: an opening that gets the lock clears the staging
            // folder, and would take this file with it.
            std::ofstream(inFlight) << "half a capture";
            (void)!::write(ready[1], opened.ok() ? "y" : "n", 1);
            // The blocking read keeps the child, and with it the library and its lock, alive until
            // the parent has tried its own opening.
            char go = 0;
            (void)!::read(release[0], &go, 1);
            ::_exit(0);
        },
        [&](pid_t) {
            char answer = 0;
            const bool holding = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
            EXPECT_TRUE(holding) << "the first process could not open the library";
            // Only the checks depend on the answer. The release after them is sent either way, or
            // the child would stay blocked and the wait for it would not end.
            if (holding) {
                auto second = PhotoLibrary::open(optionsFor(library, media));
                EXPECT_FALSE(second.ok());
                if (!second.ok()) {
                    EXPECT_EQ(second.error().kind, ErrorKind::Io);
                    EXPECT_EQ(second.error().code, EBUSY);
                    EXPECT_NE(second.error().description.find("in use by another process"), std::string::npos)
                        << second.error().description;
                }
                // Being refused is not enough: the opening must find the lock taken before it
                // cleans up anything.
                EXPECT_TRUE(fs::exists(inFlight)) << "the holder's copy in progress was deleted";
            }
            (void)!::write(release[1], "g", 1);
        });
    auto afterwards = PhotoLibrary::open(optionsFor(library, media));
    EXPECT_TRUE(afterwards.ok()) << "the lock goes with its process";
    // Within one process, a second library object shares the lock.
    if (afterwards.ok())
        EXPECT_TRUE(PhotoLibrary::open(optionsFor(library, media)).ok());
}

// The holder's quit marks its library closing (it saves what is on its way,
// then lets go): a process refused it is told so, in the error's domain and
// not only in its text, with the same code and the holder's process id as
// before. The mark goes with its holder: the next holder runs unmarked.
TEST(PhotoLibraryLock, ASecondProcessIsToldWhetherTheHolderIsClosing) {
    TemporaryDirectory folder;
    const fs::path library = folder.path() / "data";
    const fs::path media = folder.path() / "Pictures";
    int ready[2];
    int command[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(command), 0);
    // The refusal a process gets now, from the parent (a second process).
    const auto refusal = [&]() -> std::optional<Error> {
        // Should the opening succeed, the library is closed again on return, so the probe leaves
        // no lock behind.
        auto second = PhotoLibrary::open(optionsFor(library, media));
        if (second.ok())
            return std::nullopt;
        return second.error();
    };
    inChild(
        [&] {
            // Goes through the shared library rather than open, because markSharedClosing takes no
            // argument and acts on that one.
            PhotoLibrary::setSharedOptions(optionsFor(library, media));
            (void)!::write(ready[1], PhotoLibrary::shared().ok() ? "y" : "n", 1);
            // Each order other than "g" marks the library and is answered with "c"; "g" or a
            // closed pipe ends the holder.
            for (char order = 0; ::read(command[0], &order, 1) == 1 && order != 'g';) {
                PhotoLibrary::markSharedClosing();
                (void)!::write(ready[1], "c", 1);
            }
            ::_exit(0);
        },
        [&](pid_t holder) {
            char answer = 0;
            const bool holding = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
            EXPECT_TRUE(holding) << "the first process could not open the library";
            if (holding) {
                const std::string process = "(process " + std::to_string(holder) + ")";
                struct Case {
                    const char* name;
                    bool closing;
                };
                // The order matters: the holder is marked in the second case and nothing here
                // takes the mark off again, so the running case has to come first.
                for (const Case& c : {Case{"running", false}, Case{"closing", true}}) {
                    SCOPED_TRACE(c.name);
                    if (c.closing) {
                        (void)!::write(command[1], "c", 1);
                        // Waits for the holder's answer, so that the refusal is asked for only
                        // once the mark is made.
                        ASSERT_TRUE(::read(ready[0], &answer, 1) == 1 && answer == 'c');
                    }
                    const std::optional<Error> error = refusal();
                    ASSERT_TRUE(error.has_value()) << "opened a library held elsewhere";
                    EXPECT_EQ(error->kind, ErrorKind::Io);
                    EXPECT_EQ(error->code, EBUSY);
                    EXPECT_EQ(PhotoLibrary::isHeldClosing(*error), c.closing) << error->domain;
                    EXPECT_NE(error->description.find("in use by another process " + process), std::string::npos)
                        << error->description;
                }
            }
            (void)!::write(command[1], "g", 1);
        });
    // The next holder, unmarked: a process refused it is told it runs.
    inChild(
        [&] {
            // The same two pipes serve again: the first holder read everything sent to it, up to
            // its "g", and each of its answers was read here.
            const auto holding = PhotoLibrary::open(optionsFor(library, media));
            (void)!::write(ready[1], holding.ok() ? "y" : "n", 1);
            char order = 0;
            (void)!::read(command[0], &order, 1);
            ::_exit(0);
        },
        [&](pid_t) {
            char answer = 0;
            EXPECT_TRUE(::read(ready[0], &answer, 1) == 1 && answer == 'y') << "the lock stayed with its process";
            const std::optional<Error> error = refusal();
            // Checks for a value first, so an opening that wrongly succeeds fails the test instead
            // of reading an empty optional.
            EXPECT_TRUE(error.has_value() && error->code == EBUSY && !PhotoLibrary::isHeldClosing(*error))
                << "the mark outlived its holder";
            (void)!::write(command[1], "g", 1);
        });
}

}  // namespace
}  // namespace lumo
