// The demo scenario: the device model run headless as the app runs it,
// against the world of simulated devices and servers on loopback
// (tools/qvt_demo_peers, started as a child process). In order:
//   - the world starts: a camera and a WVR on the LAN, the three relay
//     servers and a battery camera asleep behind them;
//   - the app starts on a fresh store: relay client, both client libraries,
//     the (empty) device list;
//   - the user adds the camera by its DID, the WVR by its address and the
//     battery camera; the list is then loaded again from the store, as at
//     the next launch, and every mains-powered device starts;
//   - both devices answer and accept the login; live video of the camera
//     (with its sound) and of the WVR's four channels is decoded;
//   - a snapshot and a recording are written and stored as the live view
//     stores them; during the recording the camera raises an alarm, stored
//     with its picture, and the battery camera is woken through the relay
//     and rings;
//   - the app stops cleanly: no connection, play instance or worker thread
//     of the device model is left.
// Each step is printed as it ends; the report holds what the checks need.
// One run per process: the device manager is the process's singleton and
// keeps the store it opened first.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qvt_demo/process_probe.h"

namespace qvt::demo {

// How the camera is reached: over the LAN by address (link mode 0) or by
// its DID over P2P (link mode 1).
enum class CameraLink { kLan, kP2p };
const char* CameraLinkName(CameraLink link);

struct DemoOptions {
  // The app's home (QVT_HOME). It is emptied first, so that the store is
  // fresh; a folder that holds anything but an earlier demo's home is
  // refused.
  std::filesystem::path home;
  std::filesystem::path peers_program;  // tools/qvt_demo_peers
  std::vector<std::string> peers_args;  // e.g. {"--size", "320x180"}
  CameraLink camera_link = CameraLink::kP2p;
  std::chrono::seconds record_length{10};
  // Where the caller sends the libraries' log (listed with the files).
  std::filesystem::path app_log;
};

struct DemoStep {
  std::string title;
  bool ok = false;
  std::string detail;
};

struct DemoReport {
  std::vector<DemoStep> steps;
  // Every step ran and succeeded.
  bool ok() const;

  std::filesystem::path documents;
  std::filesystem::path database;
  std::filesystem::path snapshot;  // empty when none was written
  std::filesystem::path recording;
  std::filesystem::path alarm_picture;
  std::filesystem::path peers_log;
  int32_t camera_id = -1;
  int32_t wvr_id = -1;
  int32_t battery_id = -1;
  std::string camera_did, wvr_did, battery_did;

  // The clean stop: slots of the client libraries still in use once the
  // devices were released, and threads by name at launch (before any
  // device) and after the stop.
  ClientSlots slots_after_release;
  ThreadCensus threads_at_launch;
  ThreadCensus threads_after_stop;
  // Threads beyond those at launch, idle workers of the global queue left
  // out (the pool keeps them for its next jobs).
  std::vector<std::string> threads_left;
  // The world's last account of what it saw (relay packets, wake-ups...).
  nlohmann::json world_status;
};

// Runs the scenario, printing each step to `out`.
DemoReport RunDemo(const DemoOptions& options, FILE* out);

}  // namespace qvt::demo
