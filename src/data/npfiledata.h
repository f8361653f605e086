// Files sub-record of the context: dataset-load flags, the loads in progress and the working paths.
// Fields marked atomic are read and written through std::atomic_ref (the record is zero-filled).
#pragma once
#include "core/npconst.h"

struct NPdata;
struct NPloadGroup;
struct NPmodel;

// Image and model loading, which the loader hands image and model files to. The media layer fills
// them in at start-up; without them (null) no file is taken as an image or a model.
struct NPmediaHooks {
  int (*load_texture)(const char* path, NPdata* data);      // texture name, 0 when not loaded
  NPmodel* (*import_model)(const char* path, NPdata* data); // null when not imported
  int (*model_geometry)(const NPmodel* model);              // glyph geometry id of a model
  int (*model_texture)(const NPmodel* model);               // its texture name, 0 none
};

struct NPfileData {
  bool loading;                         // a dataset is being loaded or generated
  char app_path[kNPmaxPath + 1];        // program directory, ends in '/'
  char cwd[kNPmaxPath + 2];             // working directory at start, ends in '/'
  char csv_path[kNPmaxPath + 1];        // usr/csv/ or usr/global/csv/
  char dataset_dir[kNPmaxPath + 1];     // current dataset directory
  bool save_selected;                   // the node writer writes only the selected branches
  int csv_loads;                        // atomic: CSV loading threads started and not yet ended
  int first_load_done;                  // atomic: set by the first load thread to finish
  int models_ready;                     // atomic: a models table has been read
  int textures_ready;                   // atomic: a texture table has been read
  int load_rows;                        // atomic: rows read so far by the long loads in progress
  int load_rate;                        // atomic: their rows per second, summed
  int failed_loads;                     // atomic: loads that read nothing (missing, unknown, unreadable)
  int frame_request;                    // atomic: 1 asks the frame loop to frame every data root, 2 the
                                        // same from a three-quarter view (data with depth)
  int camera_from_file;                 // atomic: a node table placed the main camera; keep its view
  NPloadGroup* load_groups;             // node/tag handshakes per dataset folder; scene lock
  char user_path[kNPmaxPath + 1];       // program directory + "usr/"
  char image_path[kNPmaxPath + 1];      // program directory + "usr/images/"
  char model_path[kNPmaxPath + 1];      // program directory + "usr/global/models/"
  char snapshot_path[256];              // thumbnail base path (folder + name, no extension)
  char dialog_dir[kNPmaxPath + 1];      // folder where the last open-file dialog ended
  NPmediaHooks media;                   // set at start-up by the media layer
};
