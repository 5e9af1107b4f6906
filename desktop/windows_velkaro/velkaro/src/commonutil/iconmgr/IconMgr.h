#pragma once
// The picture caches of the skinned controls: images by path, and bitmaps of the image folder by path.
#include <map>
#include <memory>
#include <string>

#include "VelkaroUi.h"

class CIconMgr {
public:
    // The one cache of the process, made on first use under a mutex and registered with the leak
    // checker; never freed.
    static CIconMgr* GetInstance();

    // The image of a file, loaded on first use and cached by path for the run (a failed load too: its
    // status stays in the image). False only for an empty path or a null out.
    bool GetImage(const std::wstring& path, ui::Image** out);

    // The bitmap cache: path to handle.
    std::map<std::wstring, HBITMAP> m_mapBitmaps;

private:
    std::map<std::wstring, std::unique_ptr<ui::Image>> m_mapImages;
};

// Shows the picture of a file in a skin control. Pictures of the image folder are converted once and
// cached; others are converted at each call and their handle freed once the control has its copy. An
// empty path removes the picture of a control whose state is set and gives false; no control gives
// false; otherwise true (a picture that failed to load leaves the control without one).
bool SetCtrlBitmapFromFile(CtrlBase* ctrl, const std::wstring& path);
