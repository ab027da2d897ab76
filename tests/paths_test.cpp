// Paths made absolute as the user reached the current folder: $PWD when it names that folder,
// links unresolved, and the system's own name for it otherwise.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support.h"

namespace {

// Runs in `folder` with $PWD set to `pwd` (unset when null), restoring both afterwards.
struct CurrentFolder {
    CurrentFolder(const std::string& folder, const char* pwd) {
        previous = getcwd(nullptr, 0);
        const char* old = std::getenv("PWD");
        hadPwd = old != nullptr;
        if (old) previousPwd = old;
        if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
        if (pwd) {
            setenv("PWD", pwd, 1);
        } else {
            unsetenv("PWD");
        }
    }
    ~CurrentFolder() {
        if (chdir(previous) != 0) std::abort();
        std::free(previous);
        if (hadPwd) {
            setenv("PWD", previousPwd.c_str(), 1);
        } else {
            unsetenv("PWD");
        }
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    char* previous;
    bool hadPwd;
    std::string previousPwd;
};

std::string absolute(const char* path, size_t room = 4096) {
    std::string out(room, 'z');
    if (!absolutePath(path, &out[0], out.size())) return "(does not fit)";
    return out.c_str();
}

TEST(AbsolutePath, FollowsPwdOnlyWhereItNamesTheCurrentFolder) {
    TempFolder folder;
    ASSERT_EQ(mkdir(folder.file("real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("other").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", folder.file("link").c_str()), 0);
    char* resolved = realpath(folder.file("real").c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string real = resolved;  // the system's name: no link in it
    std::free(resolved);
    const std::string link = folder.file("link");
    // Whatever $PWD says, the path names a file in the current folder, "real".
    const struct {
        const char* pwd;  // relative to the folder; "" for itself, null for unset
        bool relative;    // given as it is, not inside the folder
        std::string expected;
    } cases[] = {
        {"link", false, link + "/r.tdf"},   // the folder as the user reached it
        {"link/", false, link + "/r.tdf"},  // no second separator
        {"real", false, folder.file("real") + "/r.tdf"},
        {"other", false, real + "/r.tdf"},    // another folder: the system's name
        {"missing", false, real + "/r.tdf"},  // no folder at all
        {"link", true, real + "/r.tdf"},      // not absolute
        {nullptr, false, real + "/r.tdf"},    // unset
        {"link/../link", false, link + "/../link/r.tdf"},
    };
    for (const auto& c : cases) {
        const std::string pwd = !c.pwd ? "" : c.relative ? c.pwd : folder.file(c.pwd);
        CurrentFolder here(folder.file("real"), c.pwd ? pwd.c_str() : nullptr);
        EXPECT_EQ(absolute("r.tdf"), c.expected) << (c.pwd ? pwd : "unset");
    }
}

TEST(AbsolutePath, KeepsAbsolutePathsAndRefusesWhatDoesNotFit) {
    TempFolder folder;
    CurrentFolder here(folder.path, folder.path.c_str());
    EXPECT_EQ(absolute("/a/b.tdf"), "/a/b.tdf");
    EXPECT_EQ(absolute("/a/b.tdf", 9), "/a/b.tdf");
    EXPECT_EQ(absolute("/a/b.tdf", 8), "(does not fit)");
    const std::string expected = folder.path + "/b.tdf";
    EXPECT_EQ(absolute("b.tdf", expected.size() + 1), expected);
    EXPECT_EQ(absolute("b.tdf", expected.size()), "(does not fit)");
}

}  // namespace
