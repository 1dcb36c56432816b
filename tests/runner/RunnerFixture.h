#pragma once
// The runner and its job list over the real libQuorbel.so, the real engine
// and a headless message loop standing in for their window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/JobList.h"
#include "platform/MessageLoop.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

namespace runnertest {

using namespace trelvix;

struct Box {
  int text;
  int caption;
  MessageStyle style;
  std::string detail;
};

// Everything the runner shows, in order.
class RecordingNotifier : public Notifier {
 public:
  MessageAnswer ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) override {
    boxes.push_back({text, caption, style, detail});
    return style == MessageStyle::Question ? answer : MessageAnswer::Ok;
  }
  void JobFailed(size_t index, const ConversionJob& job) override { failures.emplace_back(index, job.failure); }
  void JobStatusChanged(size_t index, int32_t status) override { statuses.emplace_back(index, status); }
  void DestinationChanged(size_t index, const ConversionJob& job, const std::string& previous) override {
    destinationChanges.push_back({index, previous + " -> " + job.destPath});
  }

  std::vector<int32_t> StatusesOf(size_t index) const {
    std::vector<int32_t> list;
    for (const auto& [i, s] : statuses)
      if (i == index) list.push_back(s);
    return list;
  }
  bool Showed(int text) const {
    for (const Box& b : boxes)
      if (b.text == text) return true;
    return false;
  }

  MessageAnswer answer = MessageAnswer::No;
  std::vector<Box> boxes;
  std::vector<std::pair<size_t, std::string>> failures;
  std::vector<std::pair<size_t, int32_t>> statuses;
  std::vector<std::pair<size_t, std::string>> destinationChanges;
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.SetHandler([this](const platform::Message& m) -> intptr_t {
      if (m.id == WM_CLOSE) {
        ++closes;
      } else if (m.id == WM_FILE_END && damageReports.count(list.CurrentIndex()) != 0) {
        platform::Message reported = m;  // as a library reporting skipped damage sends it
        reported.lParam = damageReports.at(list.CurrentIndex());
        list.HandleMessage(reported);
      } else {
        list.HandleMessage(m);
      }
      return 0;
    });
    runner.SetWindows(loop.Window(), loop.Window());
  }

  // A FormatId 1 recording of `frames` small pictures.
  std::string Recording(const std::string& name, int frames = 12) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    const std::string path = folder.File(name);
    const samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return path;
  }

  // A recording whose frames hold only zero bytes: it opens and plays, but
  // no picture decodes.
  std::string BlankRecording(const std::string& name) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = 6;
    o.width = 176;
    o.height = 144;
    const std::string path = folder.File(name);
    const samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    for (const samplegen::WrittenFrame& frame : r.index) {
      std::vector<char> zeros(frame.size, 0);
      std::fseek(f, long(frame.offset), SEEK_SET);
      std::fwrite(zeros.data(), 1, zeros.size(), f);
    }
    std::fclose(f);
    return path;
  }

  ConversionJob Job(const std::string& source, const std::string& destination = "") {
    SourceInfo info;
    EXPECT_EQ(RecogniseSource(source, info), kRecognised) << source;
    return MakeConversionJob(source, destination.empty() ? source + ".avi" : destination, info, true, outputsize::kOriginal, 0, 0);
  }

  // A job of the in-house kind for a file that is no recording at all.
  ConversionJob UnreadableJob() {
    const std::string path = folder.Write("junk.264", std::string(4096, 'x'));
    ConversionJob job;
    job.sourcePath = path;
    job.destPath = path + ".avi";
    job.kind = kKindQZ;
    return job;
  }

  // Dispatches until the list has run out (text 54) or the window was asked to close.
  bool RunToEnd() {
    return loop.RunUntil([&] { return notifier.Showed(texts::kAllProcessed) || closes > 0; },
                         std::chrono::seconds(120));
  }

  testsupport::TempDir folder{"trelvix-runner"};
  platform::MessageLoop loop;
  PlayerBackend backend;
  RecordingNotifier notifier;
  int closes = 0;
  // The lParam the library's end message carries, per list row.
  std::map<size_t, intptr_t> damageReports;
  ConversionRunner runner{backend, notifier};
  JobList list{runner, notifier};
};

inline const std::vector<int32_t> kConvertedDone{kJobConverting, kJobDone};

}  // namespace runnertest

