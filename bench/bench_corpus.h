#pragma once
// The real ESI files the benchmarks read, when the corpus folder is there.

#include <algorithm>
#include <filesystem>
#include <vector>

// Every .xml file below the corpus folder, largest first; empty without a corpus.
inline std::vector<std::filesystem::path> Corpus_Files_Largest_First() {
  const std::filesystem::path corpus = CFQ_ESI_CORPUS;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (!corpus.empty() && std::filesystem::is_directory(corpus, ec))
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus, ec))
      if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  return files;
}
