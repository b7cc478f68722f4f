#pragma once

// What the fuzz targets share: a view that does nothing, a file in memory for readers that
// take a path, and a check that stops the run when a property of the code under test fails.

#include "common/MainView.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace telmora::fuzzing {

// A property that must hold for every input; a failure is a crash that libFuzzer keeps.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A MainView without a window: every call is accepted and forgotten.
class QuietView : public MainView {
public:
    void SetLabelText(Control, const QString&) override {}
    void SetLabelBold(Control, bool) override {}
    void SetLabelColor(Control, Bgr) override {}
    void SetFrameCaption(Control, const QString&) override {}
    bool IsChecked(Control) const override { return false; }
    void ClearList(Control) override {}
    void AddListItem(Control, const QString&) override {}
    void AddListItems(Control, const QStringList&) override {}
    int ListCount(Control) const override { return 0; }
    QString ListItem(Control, int) const override { return {}; }
    QString SelectedText() const override { return {}; }
    void SelectByText(const QString&) override {}
    void ClearPane() override {}
    void AppendPaneText(const QString&, Bgr) override {}
    void SetLampColor(Bgr) override {}
    void ShowMessage(const QString&) override {}
    void YieldToEventLoop() override {}
    void ShowInfoWindow() override {}
    QString ApplicationDirectory() const override { return QStringLiteral("/nonexistent"); }
};

// A regular file that lives in memory (memfd), rewritten with each input and reached by a
// path, for readers that open files themselves. No disk is touched.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content with the bytes; returns the path to read them from.
    const std::string& Hold(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("memfd write");
            std::abort();
        }
        return path_;
    }
    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

} // namespace telmora::fuzzing
