// A main window with FFmpeg-made files listed in it, for the tests of execute and restore: copies
// of the samples in the test's folder, runs waited for by their end signal, and a gate that holds
// a conversion at a match of a chosen file until the test lets it go on (or presses Escape).
#pragma once

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "app/FileIntake.h"
#include "tests/unit/gui/FormFixture.h"

namespace quadrel::test {

inline QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

class RunFixture : public FormFixture {
protected:
  static constexpr int kRunTimeoutMs = 60000;

  void SetUp() override {
    for (const char* name :
         {"dvd_ntsc_43.mpg", "dvd_pal_169.mpg", "vcd_ntsc.mpg", "es_mpeg2.m2v", "es_mpeg1.m1v"}) {
      if (SamplePath(name).empty()) {
        GTEST_SKIP() << "sample " << name << " missing; run scripts/make-samples";
      }
    }
    on_match_ = [this](const std::string& path) { HoldIfAsked(path); };
    MakeForm();
  }

  void TearDown() override {
    release_ = true;  // never leave the worker waiting
  }

  // A copy of a sample in the test's folder under `name`; its path.
  std::string CopySample(const char* sample, const std::string& name) {
    const std::string path = File(name);
    std::filesystem::copy_file(SamplePath(sample), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // Drops the files onto the window; every one must be listed.
  void List(const std::vector<std::string>& paths) {
    QStringList list;
    for (const std::string& path : paths) {
      list << QString::fromStdString(path);
    }
    const int before = RowCount();
    Drop(list);
    ASSERT_EQ(RowCount(), before + static_cast<int>(paths.size()))
        << messages_.join("|").toStdString();
  }

  // Triggers the menu item and waits for the run to end.
  bool RunThrough(QAction* item) {
    QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
    item->trigger();
    return finished.count() > 0 || finished.wait(kRunTimeoutMs);
  }
  bool ExecuteAll() { return RunThrough(E1(*form_)); }
  bool RestoreAll() { return RunThrough(N1(*form_)); }

  QString Status(int row) const { return Row(row).value(app::kColumnStatus); }

  QStringList LastMemoLines() const {
    return results_.isEmpty() ? QStringList() : results_.back().memo.split('\n');
  }

  // The next conversion of `path` stops at its first match until Release() or Escape.
  void HoldAtFirstMatch(const std::string& path) {
    hold_path_ = path;
    reached_ = false;
    release_ = false;
  }
  bool WaitUntilHeld() {
    return QTest::qWaitFor([this] { return reached_.load(); }, kRunTimeoutMs);
  }
  void Release() { release_ = true; }

  // The aspect codes found in the file's sequence headers.
  static std::set<int> AspectCodes(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    std::set<int> codes;
    for (const uint64_t start : FindSequenceHeaders(bytes)) {
      if (start + 7 < bytes.size()) {
        codes.insert(bytes[start + 7] >> 4);
      }
    }
    return codes;
  }

private:
  // On the worker thread.
  void HoldIfAsked(const std::string& path) {
    if (path != hold_path_ || reached_.exchange(true)) {
      return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
    while (!release_ && !form_->AbortRequested() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string hold_path_;  // set only while no run goes on
  std::atomic<bool> reached_{false};
  std::atomic<bool> release_{true};
};

}  // namespace quadrel::test
