// Media start-up hooks, GL thread ownership, requests served by the frame loop, and teardown of the
// media records.
#include "media/npmedia.h"
#include <pthread.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include "core/npdata.h"
#include "media/npimage.h"
#include "media/npmodel.h"

void npMediaInit(NPdata* data) {
  data = npData(data);
  data->file.media = {
      .load_texture = npLoadTexture,
      .import_model = npImportModel,
      .model_geometry = npModelGeometry,
      .model_texture = npModelTexture,
  };
}

void npMediaGLReady(NPdata* data) {
  data = npData(data);
  data->media.gl_thread = static_cast<uint64_t>(pthread_self());
  data->media.gl_ready = true;
}

bool npMediaOnGLThread(NPdata* data) {
  data = npData(data);
  // While gl_ready is false the answer is false on every thread, and gl_thread is not compared.
  return data->media.gl_ready && static_cast<uint64_t>(pthread_self()) == data->media.gl_thread;
}

bool npMediaQueue(const char* path, bool model, NPdata* data) {
  data = npData(data);
  NPmediaData& m = data->media;
  // Held for the whole append, because npMediaServe takes the array away under the same lock.
  NPsceneGuard hold(data);
  if (m.job_count == m.job_capacity) {
    // Capacity goes 8, 16, 32. m.jobs is replaced only after the growth succeeded, so requests
    // already waiting stay reachable.
    int capacity = m.job_capacity ? m.job_capacity * 2 : 8;
    auto* grown = static_cast<NPmediaJob*>(npRealloc(m.jobs, sizeof(NPmediaJob) * capacity, 4310));
    if (!grown) return false;
    m.jobs = grown;
    m.job_capacity = capacity;
  }
  NPmediaJob& job = m.jobs[m.job_count];
  job.model = model;
  snprintf(job.path, sizeof job.path, "%s", path);
  // Raised only once the slot is filled, since npMediaServe peeks at this count without the lock.
  std::atomic_ref<int>(m.job_count).fetch_add(1);
  npPostMsgF(kNPmsgInfo, data, "%s%.240s", model ? "Model queued: " : "Texture queued: ", path);
  return true;
}

void npMediaServe(NPdata* data) {
  data = npData(data);
  NPmediaData& m = data->media;
  // An idle frame costs one atomic read; the count is read again under the lock before it is used.
  if (std::atomic_ref<int>(m.job_count).load() == 0 || !npMediaOnGLThread(data)) return;
  NPmediaJob* jobs;
  int count;
  {
    NPsceneGuard hold(data);
    // Takes the whole array and leaves an empty queue. Requests arriving during the loads below go
    // into a new array and wait for the next call.
    jobs = m.jobs;
    count = m.job_count;
    m.jobs = nullptr;
    m.job_capacity = 0;
    std::atomic_ref<int>(m.job_count).store(0);
  }
  // Loading reads files and compiles lists, so it runs outside the scene lock.
  for (int i = 0; i < count; i++) {
    if (jobs[i].model) npImportModel(jobs[i].path, data);
    else npLoadTexture(jobs[i].path, data);
  }
  free(jobs);
}

void npMediaFree(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPmediaData& m = data->media;
  for (int i = 0; i < m.model_count; i++) free(m.models[i]);
  free(m.models);
  free(m.made);
  free(m.jobs);
  // Cleared pointers and counts make a second call free only nulls.
  m.models = nullptr;
  m.model_count = m.model_capacity = 0;
  m.made = nullptr;
  m.made_size = 0;
  m.jobs = nullptr;
  m.job_count = m.job_capacity = 0;
}
