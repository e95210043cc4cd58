#pragma once
// Shared test helpers: scratch folders, log capture and fixture files.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

#include <functional>

#include <ostream>
#include <string>
#include <string_view>

// One printer for every test, so failures show strings (null ones as
// "(null)"); one definition keeps gtest's printers consistent across files.
void PrintTo(const QString& s, std::ostream* os);

namespace zarotest {

// The process's scratch root (HOME, TMPDIR and the XDG folders live below it).
QString scratchRoot();
void setScratchRoot(const QString& root);

// A name gtest and ctest -R take as it is: the ASCII letters and digits of
// text, every other run of characters one '_', at most 60 characters, and
// "_" for nothing.
std::string testName(std::string_view text);

// Names the cases of a value-parameterised suite by their PrintTo form, so
// that a name stays the same from build to build and says which case failed.
// gtest refuses two cases of one suite with the same name; where cases may
// print alike, NumberedParamName puts the case's index in front.
struct ParamName {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return testName(::testing::PrintToString(info.param));
    }
};
struct NumberedParamName {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return std::to_string(info.index) + '_' + testName(::testing::PrintToString(info.param));
    }
};

// Path of a file shipped in tests/data.
QString testDataPath(const QString& relative);

// Writes bytes to path (creating its folders); returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);

// Runs the event loop in short turns until condition holds; false when it
// did not within msecs.
bool spinUntil(const std::function<bool()>& condition, int msecs = 10000);

// A fresh, empty folder per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Absolute path of name inside the test's folder.
    QString path(const QString& name = QString()) const;
    // Writes a small fixture file inside the test's folder; returns its path.
    QString writeFixture(const QString& name, const QByteArray& bytes) const;

    QString m_dir;
};

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture();
    QStringList lines() const;
    int count() const { return int(lines().size()); }
    bool contains(const QString& fragment) const;
    void clear();

private:
    qint64 m_start;
};

} // namespace zarotest
