// Internals of the video engine shared by its source files: the handle table, the registries and the cameras.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vimo_video.h"

namespace vimo {

// Object kinds of the handle table.
enum class Kind { Capture, Encoder, Decoder, Render, Recorder };

// Hands out a handle for an object; handles are never reused, so a stale one stays unknown.
VIMO_V_HANDLE HandleAdd(Kind kind, void* object);
// The object of a live handle of that kind, or null.
void* HandleFind(VIMO_V_HANDLE handle, Kind kind);
// True when the handle is live (any kind).
bool HandleKnown(VIMO_V_HANDLE handle);
// Forgets a handle and its hooks and message registrations; false when it was not live.
bool HandleRemove(VIMO_V_HANDLE handle);

// Calls every message registration of (type, object) with its user value.
void PostMessage(uint32_t type, VIMO_V_HANDLE object, void* data);
// Calls the hook of (object, point), if any.
void CallHook(VIMO_V_HANDLE object, uint32_t point, VIMO_V_FRAME* frame);
// Drops every registration (engine stop), waiting for calls in flight on other threads.
void DropRegistrations();
// Drops the registrations of one object.
void DropObjectRegistrations(VIMO_V_HANDLE object);

struct Camera {
    std::string name;
    std::string unique;
    std::vector<VIMO_V_CAMERA_CAPABILITY> caps;
};

// The cameras present now: from the script named by VIMO_VIDEO_CAMERA_SCRIPT when it is set, else the V4L2
// devices /dev/video* that capture video.
std::vector<Camera> ListCameras();
// The script format, for its reader and its tests: one camera a line, "name|unique id|WxH@fps[/type],...";
// blank lines and lines starting with '#' are skipped, malformed capabilities are skipped.
std::vector<Camera> ParseCameraScript(const std::string& text);

// Starts and stops the thread that watches for cameras coming and going (message 100 for each).
void CameraWatchStart();
void CameraWatchStop();

}  // namespace vimo
