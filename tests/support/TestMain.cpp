// Every test process runs with its own scratch HOME, TMPDIR and XDG folders,
// so no test reads or writes the user's real files, and headless.

#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_root;
pid_t g_owner = 0;

// At exit, after the destructors of statics made during the tests (the
// shared user defaults write their file then), so nothing comes back.
void removeScratchRoot()
{
    if (::getpid() != g_owner) return; // a forked child that exits
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

// Below $TMPDIR: a test that runs this program again (a child it kills, a
// death test) hands down its own scratch TMPDIR, so whatever the child leaves
// goes when the parent removes its root.
std::string makeScratchRoot()
{
    const char* base = std::getenv("ZARO_TEST_SCRATCH_BASE");
    if (!base || !*base) base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zaro-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return buf.data();
}

void setUpEnvironment(const std::string& root)
{
    namespace fs = std::filesystem;
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},
        {"TMPDIR", "tmp"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [var, sub] : dirs) {
        const fs::path p = fs::path(root) / sub;
        fs::create_directories(p);
        ::setenv(var, p.c_str(), 1);
    }
    ::chmod((fs::path(root) / "runtime").c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = makeScratchRoot();
    g_root = root;
    g_owner = ::getpid();
    std::atexit(removeScratchRoot);
    setUpEnvironment(root);
    zarotest::setScratchRoot(QString::fromStdString(root));

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Zaro"));
    platform::setLogToStderr(std::getenv("ZARO_TEST_LOG") != nullptr);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
