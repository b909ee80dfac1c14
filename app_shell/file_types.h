#pragma once

#include <vector>

#include "gui/file_type.h"

// The file types the application declares: one, plain text, which nothing
// opens or saves.
struct FileTypes {
  static gui::FileType Text;
  static std::vector<gui::FileType*> pAllFileTypes;

  // Sets up Text, lists it and registers it.
  static void Initialize();
};
