// The media folder is the user's: its files are untrusted input to the sync
// at opening. A hostile file fails alone while the good ones are indexed, a
// refused file is not read again until it changes, a folder that is away
// keeps its rows, identifiers and favourites for when it is back, nothing is
// saved into a disk's empty mount point, and one emptied by hand takes saves
// again.

#include "photos/MediaFolderDisk.h"
#include "photos/PhotoLibrary.h"
#include "photos/SqliteDatabase.h"
#include "photos/SqliteStatement.h"
#include "support/HangBound.h"
#include "support/HostileMediaFiles.h"
#include "support/LibraryMediaFixtures.h"
#include "support/ScopedBindMount.h"
#include "support/ScopedTmpfs.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace lumo {
namespace {

using test::LibraryFixture;
namespace fs = std::filesystem;

PhotoLibrary::Options optionsAt(const fs::path& root) {
    PhotoLibrary::Options options;
    options.folder = (root / "data").string();
    options.mediaFolder = (root / "Pictures" / "Lumo Stereo Shooter").string();
    return options;
}

// The library opened and its sync ended, or nothing when that has not
// happened by the time only a hang takes (a sync that never ends).
std::shared_ptr<PhotoLibrary> openAndSync(PhotoLibrary::Options options) {
    options.syncInBackground = true;
    auto answer = std::make_shared<std::promise<std::shared_ptr<PhotoLibrary>>>();
    auto future = answer->get_future();
    std::thread([answer, options] {
        auto opened = PhotoLibrary::open(options);
        if (opened.ok())
            opened.value()->waitForMediaSync();
        // Handed over whole: the caller's reference is the only one left.
        answer->set_value(opened.ok() ? std::move(opened.value()) : nullptr);
    }).detach();
    if (future.wait_for(test::kHang) != std::future_status::ready) {
        ADD_FAILURE() << "the library did not open and sync its media folder";
        return nullptr;
    }
    auto library = future.get();
    EXPECT_NE(library, nullptr) << "the library did not open";
    return library;
}

// The first kilobytes of a file (the rest of a sparse one is never read).
std::string headOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(file.gcount()));
    return head;
}

void sql(const fs::path& index, const std::string& statements) {
    auto database = SqliteDatabase::open(index.string(), SqliteDatabase::OpenMode::ReadWrite);
    ASSERT_TRUE(database.ok()) << database.error().description;
    auto status = database.value()->exec(statements);
    ASSERT_TRUE(status.ok()) << status.error().description;
}

// Saves a photo named `name`, moved in from the test's folder.
Result<std::string> savePhoto(PhotoLibrary& library, const test::TemporaryDirectory& folder, const std::string& name) {
    const std::string source = folder.file(name);
    if (const std::string written = test::writeLibraryFixture(LibraryFixture::Jpeg, source); !written.empty())
        return Error{ErrorKind::Io, "test", 0, written};
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = source;
    request.shouldMoveFile = true;
    return library.createAsset(request);
}

// The mount point the index records as where the media folder belongs;
// empty when it records none.
std::string recordedMountPoint(const PhotoLibrary::Options& options) {
    auto database = SqliteDatabase::open((fs::path(options.folder) / PhotoLibrary::kIndexFileName).string(),
                                         SqliteDatabase::OpenMode::ReadOnly);
    if (!database.ok())
        return "(no index: " + database.error().description + ")";
    auto select = database.value()->prepare("SELECT mount_point FROM media_mounts WHERE root = 0");
    if (!select.ok())
        return {};
    auto step = select.value()->step();
    return step.ok() && step.value() == SqliteStatement::Step::Row ? select.value()->textColumn(0) : std::string();
}

// What a folder holds, hidden files and folders too, relative to it, in order.
std::vector<std::string> everythingIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found.push_back(entry.path().lexically_relative(folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

// The rows by file name, relative to the media folder.
std::map<std::string, PhotoAssetRecord> rowsByName(PhotoLibrary& library, const fs::path& media) {
    std::map<std::string, PhotoAssetRecord> rows;
    const auto fetched = library.fetchAssets({});
    EXPECT_TRUE(fetched.ok());
    if (!fetched.ok())
        return rows;
    for (const auto& row : fetched.value())
        rows[fs::path(row.path).lexically_relative(media).string()] = row;
    return rows;
}

// A capture offered while the media folder is away, moved in or given as
// data: both refused with the folder's own reason, and the capture's file
// stays where it was, whole.
void expectSaveWaits(PhotoLibrary& library, const std::string& source, bool move) {
    const std::string bytes = test::readFileBytes(source);
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = source;
    request.shouldMoveFile = move;
    auto created = library.createAsset(request);
    ASSERT_FALSE(created.ok()) << "saved into the empty mount point";
    EXPECT_NE(created.error().description.find("holds none of its photos and movies"), std::string::npos)
        << created.error().description;
    EXPECT_EQ(test::readFileBytes(source), bytes) << "the capture stays where it was";
    AssetCreationRequest data;
    data.resourceType = AssetResourceType::photo;
    data.data = std::vector<uint8_t>(bytes.begin(), bytes.end());
    EXPECT_FALSE(library.createAsset(data).ok());
}

TEST(PhotoLibrarySync, HostileFilesFailAloneWhileTheGoodOnesAreIndexed) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    fs::create_directories(media / "Trip");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::StereoHeic, (media / "pair.HEIC").string()), "");
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::FlatMovie, (media / "Trip" / "clip.MOV").string()), "");
    const auto hostile = test::hostileMediaFiles(test::readFileBytes((media / "pair.HEIC").string()));
    std::map<std::string, std::string> left;  // what each hostile file held
    for (const auto& file : hostile) {
        // Under the top folder and a folder of the user's, under any name.
        for (const fs::path& place : {media / file.fileName, media / "Trip" / (std::string("x-") + file.fileName)}) {
            ASSERT_EQ(test::writeHostileFile(file, place.string()), "") << file.name;
            left[place.string()] = file.fifo ? "" : headOf(place);
        }
    }
    // A file refused only after a read of many megabytes: a movie box of
    // 48 MiB of zeros (sparse), which holds no track.
    const fs::path costly = media / "costly.mov";
    {
        std::ofstream out(costly, std::ios::binary);
        const char head[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 0,
                             3, 0, 0, 8,  'm', 'o', 'o', 'v'};
        out.write(head, sizeof head);
    }
    fs::resize_file(costly, 16 + (48u << 20) + 8);

    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        auto rows = rowsByName(*library, media);
        EXPECT_TRUE(rows.count("pair.HEIC"));
        EXPECT_TRUE(rows.count("Trip/clip.MOV"));
        for (const auto& [name, row] : rows) {
            const bool good = name == "pair.HEIC" || name == "Trip/clip.MOV";
            // Only the real photo behind a sparse gigabyte is a photo too.
            EXPECT_TRUE(good || fs::path(name).filename().string().find("tail.heic") != std::string::npos)
                << name << " was indexed";
        }
    }
    for (const auto& [path, bytes] : left) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path << " is the user's and stays";
        if (!bytes.empty()) {
            EXPECT_EQ(headOf(path), bytes) << path << " is left as it was";
        }
    }

    // At the next openings, what was refused is not read again, also after
    // an opening with the folder away.
    const fs::path away = folder.path() / "away";
    for (const bool folderAway : {false, true}) {
        SCOPED_TRACE(folderAway ? "after a start with the folder away" : "at the next start");
        if (folderAway) {
            fs::rename(media, away);
            ASSERT_NE(openAndSync(options), nullptr);
            fs::rename(away, media);
        }
        const uint64_t before = test::bytesReadSoFar();
        auto again = openAndSync(options);
        ASSERT_NE(again, nullptr);
        EXPECT_LT(test::bytesReadSoFar() - before, 8u << 20) << "refused files were read again";
    }
    EXPECT_TRUE(fs::exists(costly));
}

TEST(PhotoLibrarySync, AFolderAwayKeepsItsRowsForWhenItIsBack) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    // The media folder is a disk's: a mount of its own (a folder bound
    // there), which holds the files while it is mounted.
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    std::optional<test::ScopedBindMount> mounted;
    mounted.emplace(disk, media);
    if (!mounted->mounted())
        GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
    std::map<std::string, std::string> identifiers;  // by name
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        for (const char* name : {"20240102030405.JPG", "20240102030406.HEIC"}) {
            const std::string source = folder.file(name);
            ASSERT_EQ(test::writeLibraryFixture(std::string(name).ends_with("JPG") ? LibraryFixture::Jpeg
                                                                                  : LibraryFixture::StereoHeic,
                                                source),
                      "");
            AssetCreationRequest request;
            request.resourceType = AssetResourceType::photo;
            request.filePath = source;
            request.shouldMoveFile = true;
            auto created = library->createAsset(request);
            ASSERT_TRUE(created.ok()) << created.error().description;
            identifiers[name] = created.value();
        }
        ASSERT_TRUE(library->setFavorite(identifiers["20240102030406.HEIC"], true).ok());
    }
    auto expectRowsKept = [&](PhotoLibrary& library) {
        const auto rows = rowsByName(library, media);
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& [name, identifier] : identifiers) {
            ASSERT_TRUE(rows.count(name)) << name;
            EXPECT_EQ(rows.at(name).localIdentifier, identifier);
        }
        EXPECT_TRUE(rows.at("20240102030406.HEIC").favorite);
    };

    // The disk is not mounted, and its mount point is gone: two starts in a row.
    mounted.reset();
    fs::remove(media);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::missing);
        EXPECT_FALSE(fs::exists(media)) << "no empty folder is made in its place";
        expectRowsKept(*library);
        // A save cannot go in, and says why; the file stays where it was.
        const std::string source = folder.file("20240102030407.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = source;
        request.shouldMoveFile = true;
        auto created = library->createAsset(request);
        ASSERT_FALSE(created.ok());
        EXPECT_NE(created.error().description.find("is not there"), std::string::npos) << created.error().description;
        EXPECT_TRUE(fs::exists(source));
    }

    // An empty folder in its place (the mount point without its disk, on the
    // filesystem below), two starts in a row. Nothing goes into it meanwhile:
    // a save into it would be hidden under the disk when it is back, and at
    // the next start would stand for the folder's files, the others taken
    // for deleted. A photo the user puts there is not indexed either, for
    // the same reason.
    fs::create_directories(media);
    const std::string dropped = (media / "20240102030408.JPG").string();
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, dropped), "");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::withoutItsFiles);
        expectRowsKept(*library);
        for (const bool move : {true, false}) {
            const std::string source = folder.file("20240102030407.JPG");
            ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
            expectSaveWaits(*library, source, move);
        }
        std::vector<std::string> inside;
        for (const auto& entry : fs::recursive_directory_iterator(media))
            inside.push_back(entry.path().filename().string());
        EXPECT_EQ(inside, std::vector<std::string>{"20240102030408.JPG"});
    }

    // The disk is back: the same assets, not new ones.
    fs::remove(dropped);
    mounted.emplace(disk, media);
    ASSERT_TRUE(mounted->mounted());
    auto library = openAndSync(options);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
    expectRowsKept(*library);

    // One file deleted by hand still drops out.
    fs::remove(media / "20240102030405.JPG");
    library.reset();
    library = openAndSync(options);
    ASSERT_NE(library, nullptr);
    const auto rows = rowsByName(*library, media);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.count("20240102030406.HEIC"));
}

// A media folder whose files were all deleted by hand, on the filesystem
// that held them, is no disk away: the next save goes in at once, and the
// next start drops the rows of the deleted files as it does for one. So too
// in an index from before the library recorded that filesystem, the folder
// lying where no disk is mounted: there the rows wait until the save puts a
// file in the folder again, and drop at the next start.
TEST(PhotoLibrarySync, AFolderEmptiedByHandTakesSavesAndDropsTheRowsOfItsFiles) {
    struct Case {
        const char* name;
        bool folderMadeAgain;  // deleted whole and made again, rather than emptied
        bool indexFromBefore;
    };
    const Case cases[] = {
        {"its files deleted", false, false},
        {"the folder deleted and made again", true, false},
        {"its files deleted, in an index from before", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path media(options.mediaFolder);
        auto empty = [&] {
            if (c.folderMadeAgain) {
                fs::remove_all(media);
                fs::create_directories(media);
                return;
            }
            for (const auto& entry : fs::directory_iterator(media))
                if (entry.is_regular_file())
                    fs::remove(entry.path());
        };
        std::set<std::string> deleted;
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        for (const char* name : {"20240102030405.JPG", "20240102030406.JPG", "20240102030407.JPG"}) {
            auto saved = savePhoto(*library, folder, name);
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            deleted.insert(saved.value());
        }
        std::set<std::string> kept;
        if (c.indexFromBefore) {
            library.reset();
            sql(fs::path(options.folder) / PhotoLibrary::kIndexFileName, "DROP TABLE media_mounts");
            empty();
            library = openAndSync(options);
            ASSERT_NE(library, nullptr);
        } else {
            // The camera's next photo, in the same run.
            empty();
            auto saved = savePhoto(*library, folder, "20240102030408.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            kept.insert(saved.value());
            library.reset();
            library = openAndSync(options);
            ASSERT_NE(library, nullptr);
        }
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        auto saved = savePhoto(*library, folder, "20240102030409.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        kept.insert(saved.value());

        library.reset();
        library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        std::set<std::string> rows;
        const auto fetched = library->fetchAssets({});
        ASSERT_TRUE(fetched.ok());
        for (const auto& row : fetched.value()) {
            rows.insert(row.localIdentifier);
            EXPECT_TRUE(fs::exists(row.path)) << row.path;
        }
        EXPECT_EQ(rows, kept) << "the deleted files' rows go, the new ones stay";
    }
}

// A disk's empty mount point takes no save, though the library has no rows:
// the media folder belongs on the filesystem recorded for it. The capture
// stays the caller's (the application keeps it pending), nothing is made
// under the mount point and the record stays, so that once the disk is back
// its photos are indexed and saves go onto it.
TEST(PhotoLibrarySync, ADiskAwayTakesNoSaveIntoItsMountPointThoughTheLibraryHasNoRows) {
    struct Case {
        const char* name;
        bool photoDeleted;        // one saved, then deleted through the library; else a new library
        bool unpluggedWhileOpen;  // else away at the next start
    };
    const Case cases[] = {
        {"every photo deleted, the disk unplugged while the library is open", true, true},
        {"a new library, the disk away at the next start", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path media(options.mediaFolder);
        const fs::path disk = folder.path() / "disk";
        fs::create_directories(disk);
        std::optional<test::ScopedBindMount> mounted;
        mounted.emplace(disk, media);
        if (!mounted->mounted())
            GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        if (c.photoDeleted) {
            auto saved = savePhoto(*library, folder, "20240102030405.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            ASSERT_TRUE(library->deleteAssets({saved.value()}).ok());
        }
        ASSERT_EQ(library->countAssets({}).value(), 0);
        if (!c.unpluggedWhileOpen)
            library.reset();
        mounted.reset();
        if (!c.unpluggedWhileOpen) {
            library = openAndSync(options);
            ASSERT_NE(library, nullptr);
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::withoutItsFiles);
        }

        const std::string source = folder.file("20240102030406.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
        expectSaveWaits(*library, source, true);
        EXPECT_EQ(everythingIn(media), std::vector<std::string>{}) << "something was made under the mount point";
        library.reset();
        EXPECT_EQ(recordedMountPoint(options), fs::canonical(media).string()) << "the record moved";

        // The disk is back, with a photo put on it elsewhere meanwhile.
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (disk / "20240102030407.JPG").string()), "");
        mounted.emplace(disk, media);
        ASSERT_TRUE(mounted->mounted());
        library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        const auto rows = rowsByName(*library, media);
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows.count("20240102030407.JPG")) << "the disk's photo is not indexed";
        auto saved = savePhoto(*library, folder, "20240102030408.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_TRUE(fs::exists(disk / "20240102030408.JPG")) << "the save did not go onto the disk";
    }
}

// A media folder inside a disk ("DISK/Photos") is not made again under the
// disk's empty mount point while the disk is away, though the library has
// no rows; saves wait, and go onto the disk once it is back.
TEST(PhotoLibrarySync, AFolderOnADiskAwayIsNotMadeUnderItsEmptyMountPoint) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path mountPoint = folder.path() / "DISK";
    options.mediaFolder = (mountPoint / "Photos").string();
    const fs::path media(options.mediaFolder);
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    std::optional<test::ScopedBindMount> mounted;
    mounted.emplace(disk, mountPoint);
    if (!mounted->mounted())
        GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
    ASSERT_NE(openAndSync(options), nullptr);
    ASSERT_TRUE(fs::is_directory(disk / "Photos"));

    mounted.reset();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::missing);
        EXPECT_EQ(everythingIn(mountPoint), std::vector<std::string>{}) << "made under the empty mount point";
        auto created = savePhoto(*library, folder, "20240102030405.JPG");
        ASSERT_FALSE(created.ok()) << "saved under the empty mount point";
        EXPECT_TRUE(fs::exists(folder.file("20240102030405.JPG"))) << "the capture stays where it was";
        EXPECT_EQ(everythingIn(mountPoint), std::vector<std::string>{});
    }

    mounted.emplace(disk, mountPoint);
    ASSERT_TRUE(mounted->mounted());
    auto library = openAndSync(options);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
    auto saved = savePhoto(*library, folder, "20240102030405.JPG");
    ASSERT_TRUE(saved.ok()) << saved.error().description;
    EXPECT_TRUE(fs::exists(disk / "Photos" / "20240102030405.JPG"));
}

// An index from before the record cannot tell a disk away from files
// deleted by hand. With the disk's mount point where no disk is looked for
// (not in fstab, /mnt, /media or /run/media: a mount unit, autofs, a disk
// mounted by hand), the rows and favourites are not dropped on a guess:
// they wait, and are back with the disk, which is then recorded.
TEST(PhotoLibrarySync, AnIndexFromBeforeTheRecordKeepsTheRowsOfADiskAway) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    std::optional<test::ScopedBindMount> mounted;
    mounted.emplace(disk, media);
    if (!mounted->mounted())
        GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
    const auto testsFilesystem = MediaFolderDisk::Filesystem::of(folder.path().string());
    ASSERT_TRUE(testsFilesystem);
    ASSERT_FALSE(MediaFolderDisk::missingDisk(options.mediaFolder, false, *testsFilesystem,
                                              MediaFolderDisk::Places::ofSystem()))
        << "the test's folder lies where disks are looked for";
    std::map<std::string, std::string> identifiers;  // by name
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        for (const char* name : {"20240102030405.JPG", "20240102030406.JPG"}) {
            auto saved = savePhoto(*library, folder, name);
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            identifiers[name] = saved.value();
        }
        ASSERT_TRUE(library->setFavorite(identifiers["20240102030406.JPG"], true).ok());
    }
    sql(fs::path(options.folder) / PhotoLibrary::kIndexFileName, "DROP TABLE media_mounts");
    auto expectRowsKept = [&](PhotoLibrary& library) {
        const auto rows = rowsByName(library, media);
        ASSERT_EQ(rows.size(), 2u) << "rows were dropped";
        for (const auto& [name, identifier] : identifiers) {
            ASSERT_TRUE(rows.count(name)) << name;
            EXPECT_EQ(rows.at(name).localIdentifier, identifier);
        }
        EXPECT_TRUE(rows.at("20240102030406.JPG").favorite) << "the favourite was lost";
    };

    mounted.reset();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        expectRowsKept(*library);
    }
    EXPECT_EQ(recordedMountPoint(options), "") << "the empty mount point was recorded";

    mounted.emplace(disk, media);
    ASSERT_TRUE(mounted->mounted());
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        expectRowsKept(*library);
    }
    EXPECT_EQ(recordedMountPoint(options), fs::canonical(media).string());
}

// A media folder on another filesystem than recorded that holds files is
// the folder now: its files are indexed and saves go in. For another folder
// chosen, the record follows it. For the disk back over the folder after
// the version before recorded its empty mount point (when a save went in
// there), the save made meanwhile lies hidden under the disk: its row stays,
// and so does the record of the filesystem it lies on.
TEST(PhotoLibrarySync, AFolderOnAnotherFilesystemThatHoldsFilesIsTheFolderNow) {
    for (const bool diskBack : {true, false}) {
        SCOPED_TRACE(diskBack ? "the disk back after a record of its empty mount point" : "another folder chosen");
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path disk = folder.path() / "disk";
        fs::create_directories(disk);
        std::optional<test::ScopedBindMount> mounted;
        if (diskBack) {
            mounted.emplace(disk, options.mediaFolder);
            if (!mounted->mounted())
                GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
            ASSERT_NE(openAndSync(options), nullptr);
            mounted.reset();
            // As the version before left it: a save into the empty mount
            // point moved the record there.
            const auto below = MediaFolderDisk::Filesystem::of(options.mediaFolder);
            ASSERT_TRUE(below);
            sql(fs::path(options.folder) / PhotoLibrary::kIndexFileName,
                "UPDATE media_mounts SET mount_point = '" + below->mountPoint +
                    "', filesystem_type = " + std::to_string(below->type));
        }
        {
            auto library = openAndSync(options);
            ASSERT_NE(library, nullptr);
            auto saved = savePhoto(*library, folder, "20240102030404.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
        }
        if (!diskBack)
            options.mediaFolder = (folder.path() / "Chosen").string();
        const fs::path media(options.mediaFolder);
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (disk / "20240102030405.JPG").string()), "");
        mounted.emplace(disk, media);
        if (!mounted->mounted())
            GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";

        {
            auto library = openAndSync(options);
            ASSERT_NE(library, nullptr);
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            const auto rows = rowsByName(*library, media);
            EXPECT_EQ(rows.size(), diskBack ? 2u : 1u);
            EXPECT_TRUE(rows.count("20240102030405.JPG")) << "the folder's photo is not indexed";
            if (diskBack) {
                EXPECT_TRUE(rows.count("20240102030404.JPG")) << "the row of the photo hidden under the disk went";
            }
            auto saved = savePhoto(*library, folder, "20240102030406.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            EXPECT_TRUE(fs::exists(disk / "20240102030406.JPG"));
        }
        const std::string recorded = diskBack ? MediaFolderDisk::Filesystem::of(folder.path().string())->mountPoint
                                              : fs::canonical(media).string();
        EXPECT_EQ(recordedMountPoint(options), recorded)
            << (diskBack ? "the record left the filesystem the hidden photo lies on" : "the record did not follow");
    }
}

// A disk (a filesystem of its own) that comes and goes while the library is
// open takes the next save as it would after a restart: the save is staged
// on the filesystem the folder lies on now, whether the disk was away when
// the library opened, went and came back, or was mounted over a folder that
// held photos of the library's (then, unmounted while it holds a save of
// the library's, it is waited for); while it is away saves wait. Guards
// against a staging folder
// chosen once at the opening, which fails every save of the run with
// "Invalid cross-device link" (or "No such file or directory").
TEST(PhotoLibrarySync, ADiskThatComesOrGoesWhileTheLibraryIsOpenTakesTheNextSaveWhereItLiesNow) {
    enum class Step { open, plugIn, takeOut };
    struct Case {
        const char* name;
        bool photoBelow;   // the folder on the index's filesystem holds a photo of the library's
        bool folderOnDisk;  // the media folder is a folder on the disk ("DISK/Photos"), else the disk itself
        std::vector<Step> steps;  // a save follows each
    };
    const Case cases[] = {
        {"away at the opening, plugged in", false, false,
         {Step::plugIn, Step::open, Step::takeOut, Step::open, Step::plugIn}},
        {"a folder on a disk away at the opening, plugged in", false, true,
         {Step::plugIn, Step::open, Step::takeOut, Step::open, Step::plugIn}},
        {"taken out and plugged in again", false, false, {Step::plugIn, Step::open, Step::takeOut, Step::plugIn}},
        {"mounted over a folder with photos, taken out and mounted again", true, false,
         {Step::open, Step::plugIn, Step::takeOut, Step::plugIn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path mountPoint = c.folderOnDisk ? folder.path() / "DISK" : fs::path(options.mediaFolder);
        if (c.folderOnDisk)
            options.mediaFolder = (mountPoint / "Photos").string();
        const fs::path media(options.mediaFolder);
        test::ScopedTmpfs disk(folder.path() / "disk", "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        const fs::path onDisk = c.folderOnDisk ? disk.folder() / "Photos" : disk.folder();
        fs::create_directories(onDisk);
        // A photo of the disk's own, put there elsewhere.
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (onDisk / "20240102030400.JPG").string()), "");
        if (c.photoBelow) {
            auto library = openAndSync(options);
            ASSERT_NE(library, nullptr);
            auto saved = savePhoto(*library, folder, "20240102030401.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
        }

        std::optional<test::ScopedBindMount> plugged;
        std::shared_ptr<PhotoLibrary> library;
        int photo = 10;
        std::vector<std::string> below;  // saved in the folder on the index's filesystem
        if (c.photoBelow)
            below.push_back("20240102030401.JPG");
        bool diskHoldsASave = false;
        for (const Step step : c.steps) {
            switch (step) {
            case Step::open:
                library.reset();
                library = openAndSync(options);
                ASSERT_NE(library, nullptr);
                break;
            case Step::plugIn:
                plugged.emplace(disk.folder(), mountPoint);
                ASSERT_TRUE(plugged->mounted());
                break;
            case Step::takeOut:
                plugged.reset();
                break;
            }
            if (!library)
                continue;
            const std::string name = "202401020304" + std::to_string(photo++) + ".JPG";
            SCOPED_TRACE(name);
            auto saved = savePhoto(*library, folder, name);
            if (!plugged && c.photoBelow && diskHoldsASave) {
                // Mounted over the folder, the disk took a save: waited for.
                EXPECT_FALSE(saved.ok()) << "saved while the disk is away";
                EXPECT_TRUE(fs::exists(folder.file(name))) << "the capture stays where it was";
                EXPECT_EQ(everythingIn(mountPoint), below) << "made under the disk's place";
                EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::diskOverAway);
                continue;
            }
            if (!plugged && !c.photoBelow) {
                EXPECT_FALSE(saved.ok()) << "saved while the disk is away";
                EXPECT_TRUE(fs::exists(folder.file(name))) << "the capture stays where it was";
                EXPECT_EQ(everythingIn(mountPoint), std::vector<std::string>{}) << "made under the mount point";
                EXPECT_NE(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
                continue;
            }
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            EXPECT_EQ(fs::exists(onDisk / name), plugged.has_value()) << "on the disk";
            if (!plugged) {
                EXPECT_TRUE(fs::exists(media / name)) << "in the folder on the index's filesystem";
                below.push_back(name);
            }
            diskHoldsASave = diskHoldsASave || plugged.has_value();
        }
    }
}

// A new library (no photo yet) whose media folder is on a disk that is out
// at its first start, and plugged in then: while the disk is out, a folder
// known to be a disk's (its mount point named in fstab, or below a place
// where desktops mount disks, the mount point gone with the disk) is not
// made, and nothing is saved there; once the disk is in, the next save goes
// onto it, while the library is open or at the next start, and so at every
// start after. A mount point named nowhere is taken for a folder where it
// lies: the record of the filesystem below binds nothing while the index
// lists nothing, and the disk, once in, takes the save. Guards against the
// record taken at the first start, which took the disk for away at every
// start and kept every capture waiting.
TEST(PhotoLibrarySync, ANewLibraryWhoseDiskIsOutAtItsFirstStartTakesTheSavesOnceItIsIn) {
    enum class Place { fstab, desktop, nowhere };
    struct Case {
        const char* name;
        Place place;
        bool folderOnDisk;      // "DISK/Lumo", else the disk's mount point itself
        bool pluggedWhileOpen;  // else plugged in before the next start
    };
    const Case cases[] = {
        {"the mount point itself, named in fstab", Place::fstab, false, true},
        {"a folder on the disk, its mount point named in fstab", Place::fstab, true, false},
        {"a folder on a disk below a desktop's place, its mount point gone", Place::desktop, true, true},
        {"the mount point itself below a desktop's place, gone", Place::desktop, false, false},
        {"the mount point itself, named nowhere", Place::nowhere, false, true},
        {"a folder on the disk, its mount point named nowhere", Place::nowhere, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path mountPoint = c.place == Place::desktop ? folder.path() / "media" / "ann" / "DISK"
                                                              : folder.path() / "srv" / "DISK";
        const std::string fstab = folder.file("fstab");
        std::ofstream(fstab) << "UUID=0f3c / ext4 defaults 0 1\n"
                             << (c.place == Place::fstab ? "UUID=7a21 " + mountPoint.string() + " ext4 noauto 0 2\n"
                                                         : std::string());
        options.diskPlaces = MediaFolderDisk::Places::ofSystem(fstab);
        if (c.place == Place::desktop)
            options.diskPlaces->desktopRoots.push_back((folder.path() / "media").string());
        options.mediaFolder = (c.folderOnDisk ? mountPoint / "Lumo" : mountPoint).string();
        const fs::path media(options.mediaFolder);
        test::ScopedTmpfs disk(folder.path() / "disk", "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        const fs::path onDisk = c.folderOnDisk ? disk.folder() / "Lumo" : disk.folder();
        // A desktop's automounter removes the mount point with the disk; one
        // of fstab stays, empty.
        if (c.place != Place::desktop)
            fs::create_directories(mountPoint);

        // The first start, the disk out.
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        if (c.place != Place::nowhere) {
            EXPECT_NE(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            EXPECT_FALSE(fs::exists(mountPoint) && !fs::is_empty(mountPoint)) << "made under the empty mount point";
            auto created = savePhoto(*library, folder, "20240102030405.JPG");
            EXPECT_FALSE(created.ok()) << "saved where the disk belongs";
            EXPECT_TRUE(fs::exists(folder.file("20240102030405.JPG"))) << "the capture stays where it was";
            EXPECT_FALSE(fs::exists(mountPoint) && !fs::is_empty(mountPoint)) << "saved under the empty mount point";
            EXPECT_EQ(library->countAssets({}).value(), 0);
        } else {
            // Where no disk is known to be mounted, the folder is where it lies.
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            EXPECT_TRUE(fs::is_directory(media));
        }

        // The disk plugged in (its mount point made again by whoever mounts it).
        if (!c.pluggedWhileOpen)
            library.reset();
        test::ScopedBindMount plugged(disk.folder(), mountPoint);
        ASSERT_TRUE(plugged.mounted());
        if (!c.pluggedWhileOpen) {
            library = openAndSync(options);
            ASSERT_NE(library, nullptr);
        }
        auto saved = savePhoto(*library, folder, "20240102030406.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        EXPECT_TRUE(fs::exists(onDisk / "20240102030406.JPG")) << "the save did not go onto the disk";

        // And so at the next start.
        library.reset();
        library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        EXPECT_EQ(rowsByName(*library, media).size(), 1u);
        saved = savePhoto(*library, folder, "20240102030407.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_TRUE(fs::exists(onDisk / "20240102030407.JPG")) << "the save did not go onto the disk";
        library.reset();
        EXPECT_EQ(recordedMountPoint(options), fs::canonical(mountPoint).string()) << "the disk is not recorded";
    }
}

// A new library whose media folder is a folder the user named takes the
// saves at its first start and at every start after, wherever it lies: a
// folder under /mnt, empty or not yet made; one that is there at or below
// the level where desktops mount disks (/media/USER/NAME), on the filesystem
// above; one that is there below a mount point of fstab that is not mounted.
// Only where a disk is known to belong and none is mounted does the folder
// wait for the disk: the mount point of fstab itself, or a folder not there
// at or below it or below the desktops' level. Guards against every folder
// at or below /mnt, /media or an fstab line taken for a missing disk, which
// kept every capture pending for good.
TEST(PhotoLibrarySync, AFolderTheUserNamesTakesTheSavesUnlessItsDiskIsKnownToBeOut) {
    enum class Place { mnt, media, fstab };
    struct Case {
        const char* name;
        Place place;         // the test's folder: /mnt/NAME, /media/USER, or a mount point of fstab, not mounted
        const char* below;   // the media folder below it ("" for itself)
        bool made;           // the media folder is there, empty
        bool takesSaves;
    };
    const Case cases[] = {
        {"/mnt/photos, empty", Place::mnt, "", true, true},
        {"/mnt/photos, not yet made", Place::mnt, "", false, true},
        {"/mnt/photos/Lumo, not yet made", Place::mnt, "Lumo", false, true},
        {"/media/USER/Photos, a folder", Place::media, "Photos", true, true},
        {"/media/USER/DISK/Photos, a folder on the filesystem above", Place::media, "DISK/Photos", true, true},
        {"a folder below a mount point of fstab that is not mounted", Place::fstab, "Photos", true, true},
        {"/media/USER/DISK, not there: its disk is out", Place::media, "DISK", false, false},
        {"/media/USER/DISK/Lumo, not there: its disk is out", Place::media, "DISK/Lumo", false, false},
        {"the mount point of fstab itself, empty", Place::fstab, "", true, false},
        {"not yet made below a mount point of fstab that is not mounted", Place::fstab, "Photos", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path mountPoint = folder.path() / "srv" / "DISK";
        fs::create_directories(mountPoint);
        const std::string fstab = folder.file("fstab");
        std::ofstream(fstab) << "UUID=0f3c / ext4 defaults 0 1\nUUID=7a21 " << mountPoint.string()
                             << " ext4 noauto 0 2\n";
        options.diskPlaces = MediaFolderDisk::Places::ofSystem(fstab);
        // A folder of the test's own in /mnt or /media, by a name nobody else uses.
        std::optional<test::TemporaryDirectory> system;
        if (c.place != Place::fstab) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "folders in /mnt and /media are made by root only (the test needs root)";
            system.emplace(c.place == Place::mnt ? "/mnt" : "/media");
        }
        const fs::path base = system ? system->path() : mountPoint;
        const fs::path media = *c.below ? base / c.below : base;
        options.mediaFolder = media.string();
        if (c.made)
            fs::create_directories(media);
        else if (media == base)
            fs::remove(media);

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const std::string name = "2024010203040" + std::to_string(start) + ".JPG";
            auto library = openAndSync(options);
            ASSERT_NE(library, nullptr);
            auto saved = savePhoto(*library, folder, name);
            if (c.takesSaves) {
                EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
                EXPECT_EQ(library->mediaFolderDiskPlace(), "");
                EXPECT_TRUE(saved.ok()) << saved.error().description;
                EXPECT_TRUE(fs::exists(media / name)) << "the save is not in the folder";
                continue;
            }
            EXPECT_NE(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            EXPECT_EQ(library->mediaFolderDiskPlace(), (c.place == Place::media ? base / "DISK" : base).string())
                << "the window is not told where the disk belongs";
            EXPECT_FALSE(saved.ok()) << "saved where the disk belongs";
            if (!saved.ok()) {
                EXPECT_NE(saved.error().description.find("plug the disk in, or choose another folder"), std::string::npos)
                    << saved.error().description;
            }
            EXPECT_TRUE(fs::exists(folder.file(name))) << "the capture stays where it was";
            EXPECT_EQ(fs::exists(media), c.made) << "made where the disk belongs";
            if (fs::exists(media)) {
                EXPECT_EQ(everythingIn(media), std::vector<std::string>{}) << "something was made where the disk belongs";
            }
        }
    }
}

// The media folder is a mount point of the user's own (named in no fstab
// line, outside the places where desktops mount disks), empty at a new
// library's first start: a photo is saved there on the filesystem above;
// then a disk is mounted over the folder, before the next start or while
// the library is open. The disk takes the saves, at once and at every start
// after, while the row of the photo hidden under it stays, with its
// favourite. Guards against a disk mounted over the folder taken for the
// folder on another filesystem than it belongs on, which kept every capture
// pending for good.
TEST(PhotoLibrarySync, ADiskMountedOverTheMediaFolderTakesTheSavesAndTheRowsHiddenUnderItStay) {
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "mounted while the library is open" : "mounted before the next start");
        test::TemporaryDirectory folder;
        const PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path media(options.mediaFolder);
        std::string hidden;
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        {
            auto saved = savePhoto(*library, folder, "20240102030405.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            hidden = saved.value();
            ASSERT_TRUE(library->setFavorite(hidden, true).ok());
        }
        if (!whileOpen)
            library.reset();
        test::ScopedTmpfs disk(media, "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        auto expectHiddenRowKept = [&](PhotoLibrary& library) {
            const auto rows = rowsByName(library, media);
            ASSERT_TRUE(rows.count("20240102030405.JPG")) << "the row of the photo hidden under the disk went";
            EXPECT_EQ(rows.at("20240102030405.JPG").localIdentifier, hidden);
            EXPECT_TRUE(rows.at("20240102030405.JPG").favorite) << "its favourite was lost";
        };
        int photo = 6;
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(start);
            if (start > 1 || !whileOpen) {
                library.reset();
                library = openAndSync(options);
                ASSERT_NE(library, nullptr);
            }
            const std::string name = "2024010203040" + std::to_string(photo++) + ".JPG";
            auto saved = savePhoto(*library, folder, name);
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
            EXPECT_TRUE(fs::exists(media / name)) << "the save is not on the disk";
            EXPECT_EQ(library->mediaFolderHiddenOn(), MediaFolderDisk::Filesystem::of(folder.path().string())->mountPoint)
                << "the window is not told where the photos hidden under the disk lie";
            expectHiddenRowKept(*library);
            EXPECT_EQ(rowsByName(*library, media).size(), size_t(start + 1));
        }
        library.reset();
    }
}

// A photo saved in the media folder on its own filesystem (a favourite); a
// disk mounted over the folder takes the next photo (a favourite too); the
// disk unmounted, before a start or while the library is open: the folder
// waits for the disk, as for a recorded mount point. Both rows stay, with
// their identifiers and favourites, at every start; the photo saved before
// the disk is there to be shown; the window is told the disk is away and
// where; a save waits, the capture staying where it was. The disk mounted
// again: the same rows, and the waiting capture goes onto it. An index of
// the version before (no record of a disk over the folder) learns of the
// disk at the first start that sees it. Once the disk's photos are all
// deleted through the library, its unmount leaves nothing to wait for: the
// folder takes saves. Guards against the disk's rows dropped as deleted at
// the first start without it, and added anew without their favourites.
TEST(PhotoLibrarySync, ADiskUnmountedFromOverTheMediaFolderIsWaitedForAndItsRowsStay) {
    struct Case {
        const char* name;
        bool whileOpen;          // unmounted and mounted again while the library is open, else between starts
        bool olderIndex;         // the index was written by the version before
        bool diskPhotoDeleted;   // the photo on the disk deleted through the library before the unmount
    };
    const Case cases[] = {
        {"between starts", false, false, false},
        {"while the library is open", true, false, false},
        {"an index of the version before", false, true, false},
        {"the disk's photo deleted before the unmount", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory folder;
        const PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path media(options.mediaFolder);
        test::ScopedTmpfs disk(folder.path() / "disk", "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        std::map<std::string, std::string> identifiers;  // by file name
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        auto save = [&](const std::string& name) {
            auto saved = savePhoto(*library, folder, name);
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            identifiers[name] = saved.value();
            ASSERT_TRUE(library->setFavorite(saved.value(), true).ok());
        };
        save("20240102030405.JPG");
        if (c.olderIndex) {
            library.reset();
            sql(fs::path(options.folder) / PhotoLibrary::kIndexFileName,
                "ALTER TABLE media_mounts DROP COLUMN disk_over");
        }
        std::optional<test::ScopedBindMount> plugged;
        plugged.emplace(disk.folder(), media);
        ASSERT_TRUE(plugged->mounted());
        library.reset();
        library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        save("20240102030406.JPG");
        ASSERT_TRUE(fs::exists(disk.folder() / "20240102030406.JPG")) << "the save did not go onto the disk";
        if (c.diskPhotoDeleted) {
            ASSERT_TRUE(library->deleteAssets({identifiers["20240102030406.JPG"]}).ok());
            identifiers.erase("20240102030406.JPG");
        }
        auto expectRowsKept = [&] {
            const auto rows = rowsByName(*library, media);
            EXPECT_EQ(rows.size(), identifiers.size());
            for (const auto& [name, identifier] : identifiers) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(rows.count(name)) << "its row went";
                EXPECT_EQ(rows.at(name).localIdentifier, identifier) << "added anew";
                EXPECT_TRUE(rows.at(name).favorite) << "its favourite was lost";
            }
        };

        // The disk unmounted.
        if (!c.whileOpen)
            library.reset();
        plugged.reset();
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            if (start > 1 || !c.whileOpen) {
                library.reset();
                library = openAndSync(options);
                ASSERT_NE(library, nullptr);
            } else {
                library->checkMediaFolder();
            }
            expectRowsKept();
            EXPECT_TRUE(fs::is_regular_file(media / "20240102030405.JPG")) << "the photo saved before is not there";
            if (c.diskPhotoDeleted) {
                EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
                EXPECT_EQ(library->mediaFolderDiskPlace(), "");
                break;
            }
            EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::diskOverAway);
            EXPECT_EQ(library->mediaFolderDiskPlace(), fs::canonical(media).string())
                << "the window is not told where the disk belongs";
            const std::string capture = folder.file("20240102030407.JPG");
            ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, capture), "");
            const std::string bytes = test::readFileBytes(capture);
            AssetCreationRequest request;
            request.resourceType = AssetResourceType::photo;
            request.filePath = capture;
            request.shouldMoveFile = true;
            auto created = library->createAsset(request);
            ASSERT_FALSE(created.ok()) << "saved while the disk is away";
            EXPECT_NE(created.error().description.find("plug the disk in"), std::string::npos)
                << created.error().description;
            EXPECT_EQ(test::readFileBytes(capture), bytes) << "the capture stays where it was";
            EXPECT_EQ(everythingIn(media), std::vector<std::string>{"20240102030405.JPG"})
                << "something was made under the disk's place";
        }
        if (c.diskPhotoDeleted) {
            auto saved = savePhoto(*library, folder, "20240102030407.JPG");
            ASSERT_TRUE(saved.ok()) << saved.error().description;
            EXPECT_TRUE(fs::exists(media / "20240102030407.JPG"));
            continue;
        }

        // The disk mounted again: the waiting capture goes onto it.
        if (!c.whileOpen)
            library.reset();
        plugged.emplace(disk.folder(), media);
        ASSERT_TRUE(plugged->mounted());
        if (c.whileOpen) {
            EXPECT_EQ(library->checkMediaFolder(), PhotoLibrary::MediaFolderState::present);
        } else {
            library = openAndSync(options);
            ASSERT_NE(library, nullptr);
        }
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        expectRowsKept();
        auto saved = savePhoto(*library, folder, "20240102030407.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_TRUE(fs::exists(disk.folder() / "20240102030407.JPG")) << "the waiting capture is not on the disk";
        EXPECT_EQ(library->countAssets({}).value(), 3);
    }
}

// The disk taken out after a save looked at the media folder and before it
// placed its file there: the save fails, the capture stays where it was,
// and the library looks at the folder again at once, so that its state, and
// whoever waits for it to come back, say the disk is away. Once it is back,
// the copy the save staged on it goes, and the next save goes in. Guards
// against a placing that failed leaving the folder taken for present, so
// that nothing said it was away and nothing looked for it to come back.
TEST(PhotoLibrarySync, ADiskTakenOutWhileASaveIsPlacedIsLookedAtAgain) {
    for (const bool asData : {false, true}) {
        SCOPED_TRACE(asData ? "bytes" : "a capture moved in");
        test::TemporaryDirectory folder;
        PhotoLibrary::Options options = optionsAt(folder.path());
        const fs::path media(options.mediaFolder);
        test::ScopedTmpfs disk(folder.path() / "disk", "8m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (the test needs root)";
        std::optional<test::ScopedBindMount> plugged;
        plugged.emplace(disk.folder(), media);
        ASSERT_TRUE(plugged->mounted());
        std::atomic<bool> takeOut{false};
        options.faults.atStep = [&](int step) {
            if (step == int(PhotoLibrary::SaveStep::journalled) && takeOut.exchange(false))
                plugged.reset();
        };
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        auto saved = savePhoto(*library, folder, "20240102030405.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        std::mutex heardMutex;
        std::vector<PhotoLibrary::MediaFolderState> heard;
        library->addMediaFolderObserver([&](PhotoLibrary::MediaFolderState state) {
            std::lock_guard lock(heardMutex);
            heard.push_back(state);
        });

        const std::string source = folder.file("20240102030406.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
        const std::string bytes = test::readFileBytes(source);
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        if (asData) {
            request.data = std::vector<uint8_t>(bytes.begin(), bytes.end());
        } else {
            request.filePath = source;
            request.shouldMoveFile = true;
        }
        takeOut = true;
        auto created = library->createAsset(request);
        ASSERT_FALSE(plugged.has_value()) << "the save never reached its placing";
        ASSERT_FALSE(created.ok()) << "saved while the disk was taken out";
        EXPECT_EQ(test::readFileBytes(source), bytes) << "the capture stays where it was";
        EXPECT_EQ(library->countAssets({}).value(), 1);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::withoutItsFiles)
            << "the folder is still taken for present";
        {
            std::lock_guard lock(heardMutex);
            EXPECT_EQ(heard, std::vector<PhotoLibrary::MediaFolderState>{PhotoLibrary::MediaFolderState::withoutItsFiles})
                << "the observers did not hear the disk go";
        }

        plugged.emplace(disk.folder(), media);
        ASSERT_TRUE(plugged->mounted());
        EXPECT_EQ(library->checkMediaFolder(), PhotoLibrary::MediaFolderState::present);
        std::vector<std::string> staged;
        for (const auto& entry : fs::recursive_directory_iterator(disk.folder())) {
            if (FileMover::isStagingName(entry.path().filename().string()))
                staged.push_back(entry.path().string());
        }
        EXPECT_EQ(staged, std::vector<std::string>{}) << "the copy staged for the save stays on the disk";
        saved = savePhoto(*library, folder, "20240102030407.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_TRUE(fs::exists(disk.folder() / "20240102030407.JPG"));
    }
}

// A record of where the media folder belongs is the record of the folder it
// was taken for. A new, empty folder named since on another filesystem (a
// second disk) takes saves, though the library holds rows of the folder
// before; while the folder recorded is away it takes none, also from a
// record the version before wrote (which names no folder). Guards against
// one record per library, which took the new folder for a disk away.
TEST(PhotoLibrarySync, AFolderNamedSinceOnAnotherDiskTakesSavesThoughTheRecordIsOfTheFolderBefore) {
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path first(options.mediaFolder);
    const fs::path disk = folder.path() / "disk";
    fs::create_directories(disk);
    std::optional<test::ScopedBindMount> plugged;
    plugged.emplace(disk, first);
    if (!plugged->mounted())
        GTEST_SKIP() << "bind mounts are not allowed here (the test needs root)";
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        auto saved = savePhoto(*library, folder, "20240102030405.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
    }
    // As the version before wrote it: no folder named.
    const fs::path index = fs::path(options.folder) / PhotoLibrary::kIndexFileName;
    sql(index, "CREATE TABLE older AS SELECT root, mount_point, filesystem_type FROM media_mounts;"
               "DROP TABLE media_mounts;"
               "CREATE TABLE media_mounts(root INTEGER PRIMARY KEY, mount_point TEXT NOT NULL,"
               " filesystem_type INTEGER NOT NULL);"
               "INSERT INTO media_mounts SELECT * FROM older; DROP TABLE older;");
    plugged.reset();
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::withoutItsFiles);
        const std::string source = folder.file("20240102030406.JPG");
        ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, source), "");
        expectSaveWaits(*library, source, true);
        EXPECT_EQ(everythingIn(first), std::vector<std::string>{}) << "something was made under the mount point";
    }
    plugged.emplace(disk, first);
    ASSERT_TRUE(plugged->mounted());
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        EXPECT_EQ(rowsByName(*library, first).size(), 1u);
    }

    // A second disk, new and empty, named as the media folder.
    const fs::path second = folder.path() / "Second" / "Photos";
    test::ScopedTmpfs secondDisk(second, "4m");
    ASSERT_TRUE(secondDisk.mounted());
    options.mediaFolder = second.string();
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        auto saved = savePhoto(*library, folder, "20240102030407.JPG");
        ASSERT_TRUE(saved.ok()) << saved.error().description;
        EXPECT_TRUE(fs::exists(second / "20240102030407.JPG"));
    }
    // At the next start the folder holds a file of the library's: the
    // entries of the folder before drop out, and the record is the new one's.
    {
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->mediaFolderState(), PhotoLibrary::MediaFolderState::present);
        const auto rows = rowsByName(*library, second);
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows.count("20240102030407.JPG"));
    }
    EXPECT_EQ(recordedMountPoint(options), fs::canonical(second).string()) << "the record is not of the folder named";
    EXPECT_TRUE(fs::exists(disk / "20240102030405.JPG")) << "the folder before keeps its files";
}

// Runs `open` in a child process that cannot read what its permissions
// refuse (as root too: without the capabilities that override them); its
// exit status is what `open` returns.
int withoutReadingThroughPermissions(const std::function<int()>& open) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0)
                ::_exit(100);
            for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                data[capability / 32].effective &= ~(1u << (capability % 32));
                data[capability / 32].permitted &= ~(1u << (capability % 32));
            }
            if (::syscall(SYS_capset, &header, data) != 0)
                ::_exit(101);
        }
        ::_exit(open());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A photo the sync could not read (a permission, an I/O error) says nothing
// of what it holds: it is read again at the next start, and indexed once it
// can be, though its size, time and inode never changed.
TEST(PhotoLibrarySync, APhotoThatCouldNotBeReadIsIndexedOnceItCanBe) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    fs::create_directories(media);
    const fs::path photo = media / "20240102030405.JPG";
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo.string()), "");
    fs::permissions(photo, fs::perms::none);

    const int indexed = withoutReadingThroughPermissions([&] {
        auto opened = PhotoLibrary::open(options);
        return opened.ok() ? int(opened.value()->countAssets({}).value()) : 99;
    });
    ASSERT_EQ(indexed, 0) << "the photo was read through its permissions";

    fs::permissions(photo, fs::perms::owner_read | fs::perms::owner_write);
    auto library = openAndSync(options);
    ASSERT_NE(library, nullptr);
    const auto rows = rowsByName(*library, media);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.count("20240102030405.JPG"));
}

// The version before also remembered a photo it could not read as refused,
// with no reason, and never read it again. After the upgrade such a row's
// file is read once more: a photo is indexed, and a file that is no photo
// stays out.
TEST(PhotoLibrarySync, APhotoTheVersionBeforeRefusedIsReadAgainAfterTheUpgrade) {
    test::TemporaryDirectory folder;
    const PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    fs::create_directories(media);
    ASSERT_NE(openAndSync(options), nullptr);
    const fs::path photo = media / "20240102030405.JPG";
    const fs::path notes = media / "notes.JPG";
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, photo.string()), "");
    std::ofstream(notes) << "not a photo";
    // Its rows, as it wrote them: each file by device, inode, size and time.
    std::string rows;
    for (const fs::path& file : {photo, notes}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        rows += "INSERT INTO refused_files VALUES(0, '" + file.filename().string() + "', '" +
                std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
                ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "');";
    }
    sql(fs::path(options.folder) / PhotoLibrary::kIndexFileName,
        "DROP TABLE refused_files;"
        "CREATE TABLE refused_files(root INTEGER NOT NULL, path TEXT NOT NULL, identity TEXT NOT NULL,"
        " PRIMARY KEY(root, path)) WITHOUT ROWID;" +
            rows);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto library = openAndSync(options);
        ASSERT_NE(library, nullptr);
        const auto indexed = rowsByName(*library, media);
        EXPECT_EQ(indexed.size(), 1u);
        EXPECT_TRUE(indexed.count("20240102030405.JPG")) << "the photo stayed out";
    }
}

// The process is ending: the sync stops at its next file, those waiting for
// it are let go, and what it indexed stays for the next start to go on from.
TEST(PhotoLibrarySync, AStoppedSyncLetsGoAtOnceAndTheNextStartGoesOn) {
    constexpr size_t kFiles = 300;
    test::TemporaryDirectory folder;
    PhotoLibrary::Options options = optionsAt(folder.path());
    const fs::path media(options.mediaFolder);
    fs::create_directories(media);
    const std::string first = (media / "photo-0000.JPG").string();
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, first), "");
    for (size_t i = 1; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%04zu.JPG", i);
        fs::copy_file(first, media / name);
    }
    auto count = [](PhotoLibrary& library) { return size_t(library.countAssets({}).value()); };

    // Stopped as the application quits, while it runs, and before the
    // library is even opened (a quit early in the start).
    for (const bool beforeOpening : {false, true}) {
        SCOPED_TRACE(beforeOpening ? "stopped before opening" : "stopped while it runs");
        options.syncInBackground = true;
        PhotoLibrary::setSharedOptions(options);
        if (beforeOpening)
            PhotoLibrary::stopSharedMediaSync();
        {
            auto opened = PhotoLibrary::shared();
            ASSERT_TRUE(opened.ok()) << opened.error().description;
            if (!beforeOpening)
                PhotoLibrary::stopSharedMediaSync();
            auto waited =
                std::async(std::launch::async, [library = opened.value()] { library->waitForMediaSync(); });
            ASSERT_EQ(waited.wait_for(test::kHang), std::future_status::ready)
                << "the sync was not let go";
            EXPECT_LT(count(*opened.value()), kFiles) << "the sync went on to its end";
        }
        PhotoLibrary::setSharedOptions(options);
    }
    PhotoLibrary::setShared(nullptr);
    auto library = openAndSync(options);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(count(*library), kFiles);
}

}  // namespace
}  // namespace lumo
