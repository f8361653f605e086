// Files sub-record of the context: dataset-load flags and the working paths.
#pragma once
#include "core/npconst.h"

struct NPfileData {
  bool loading;                         // a dataset is being loaded or generated
  char app_path[kNPmaxPath + 1];        // program directory, ends in '/'
  char cwd[kNPmaxPath + 2];             // working directory at start, ends in '/'
  char csv_path[kNPmaxPath + 1];        // usr/csv/ or usr/global/csv/
  char dataset_dir[kNPmaxPath + 1];     // current dataset directory
};
