// What the analysis tests of built streams share: the bytes written to a file and analysed as the
// front ends do. The analysis goes by the content alone, so the file's name does not matter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Analysis.h"
#include "core/io/File.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

struct Analysed {
  AnalysisStatus status;
  FileAnalysis analysis;
};

inline Analysed Analyse(const Bytes& bytes) {
  TempDir dir;
  const std::string path = dir.File("video");
  WriteFile(path, bytes);
  auto file = File::Open(path, AccessMode::kReadWrite);
  EXPECT_TRUE(file.has_value());
  Analysed out;
  out.status = AnalyzeFile(*file, out.analysis);
  return out;
}

}  // namespace quadrel::test
