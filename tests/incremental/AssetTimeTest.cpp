// The newest time of the assets a build reads: the scripts, textures and
// models folders of each game folder, to any depth, and its .pk3 files;
// nothing else of the game folder.

#include "AssetTime.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace incremental;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Dates the file (or folder) `seconds` from now; its status change time
// stays now.
void Date(const fs::path& path, std::int64_t seconds)
{
    const std::int64_t at = Now() + seconds * kSecond;
#ifdef _WIN32
    // The write time, in 100-nanosecond ticks since 1601; folders open
    // only with backup semantics.
    const std::int64_t ticks = at / 100 + 116444736000000000LL;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    const bool set = ::SetFileTime(handle, nullptr, &time, &time) != 0;
    ::CloseHandle(handle);
    ASSERT_TRUE(set) << path;
#else
    const struct timespec times[2] = {{at / kSecond, at % kSecond}, {at / kSecond, at % kSecond}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

} // namespace

TEST(AssetTime, TheNewestOfWhatTheCompilerReads)
{
    struct Case {
        const char* name;
        const char* file; // under the mod's folder, dated an hour ahead
        bool counts;
    };
    const Case cases[] = {
        {"a shader", "scripts/box.shader", true},
        {"a texture deep down", "textures/box/walls/old/brick.tga", true},
        {"a model", "models/mapobjects/barrel.md3", true},
        {"a pk3", "pak9.pk3", true},
        {"a pk3 in capitals", "ZZ-BOX.PK3", true},
        {"a map", "maps/box.map", false},
        {"a sound", "sound/world/hum.wav", false},
        {"a pk3 in a folder of its own", "downloads/pak9.pk3", false},
        {"a file named like a folder", "texturesx/a.tga", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder game;
        const fs::path mod = game.Path() / "mymod";
        const fs::path base = game.Path() / "baseq3";
        Touch(base / "textures/base_wall/concrete.tga");
        Touch(base / "pak0.pk3");
        Touch(mod / c.file);
        Date(mod / c.file, 3600);
        const std::int64_t newest = NewestAssetTime({mod, base});
        if (c.counts) {
            EXPECT_GE(newest, Now() + 3590 * kSecond);
        } else {
            EXPECT_LT(newest, Now() + 60 * kSecond);
            EXPECT_GT(newest, Now() - 600 * kSecond); // the base game's texture and pk3, just made
        }
    }
}

TEST(AssetTime, FoldersThemselvesCountLinksAreFollowedMissingFoldersAreFine)
{
    testsupport::ScratchFolder game;
    const fs::path mod = game.Path() / "mymod";
    EXPECT_EQ(NewestAssetTime({mod, game.Path() / "nothing"}), 0);

    // A texture removed leaves only its folder's time: dated ahead, it counts.
    fs::create_directories(mod / "textures/box");
    Date(mod / "textures/box", 7200);
    Date(mod / "textures", -7200);
    EXPECT_GE(NewestAssetTime({mod}), Now() + 7190 * kSecond);

#ifndef _WIN32
    // A texture folder linked from elsewhere, and a link back up that
    // would loop.
    testsupport::ScratchFolder elsewhere;
    Touch(elsewhere.Path() / "shared/metal.tga");
    Date(elsewhere.Path() / "shared/metal.tga", 14400);
    fs::create_directory_symlink(elsewhere.Path() / "shared", mod / "textures/shared");
    fs::create_directory_symlink(mod / "textures", mod / "textures/box/loop");
    EXPECT_GE(NewestAssetTime({mod}), Now() + 14390 * kSecond);
#endif
}

TEST(AssetTime, AFileCopiedWithAnOldTimeStillCounts)
{
    testsupport::ScratchFolder game;
    const fs::path mod = game.Path() / "mymod";
    Touch(mod / "scripts/box.shader");
    // Unpacked or copied keeping its time of a year ago: its status change is now.
    Date(mod / "scripts/box.shader", -365 * 86400);
    Date(mod / "scripts", -365 * 86400);
    EXPECT_GT(NewestAssetTime({mod}), Now() - 600 * kSecond);
}

#ifdef _WIN32
// Folders whose names the code page can't write are walked all the same.
TEST(AssetTime, WideNames)
{
    testsupport::ScratchFolder game;
    const fs::path wide = game.Path() / L"\u0416\u0443\u0440\u043d\u0430\u043b";
    Touch(wide / L"textures/\u0416/brick.tga");
    Date(wide / L"textures/\u0416/brick.tga", 3600);
    Touch(wide / L"\u0416.PK3");
    EXPECT_GE(NewestAssetTime({wide}), Now() + 3590 * kSecond);
    Date(wide / L"textures/\u0416/brick.tga", -3600);
    Date(wide / L"\u0416.PK3", 7200);
    EXPECT_GE(NewestAssetTime({wide}), Now() + 7190 * kSecond);
}
#endif
