// The picture caches.
#include "commonutil/iconmgr/IconMgr.h"


#include "brinx/base/base_memleak.h"
#include "commonutil/Singleton.h"
#include "commonutil/CommonFunc.h"

// Built through LazySingleton, so the caches exist from the first call on, and allocate records
// file, line and name with the object.
CIconMgr* CIconMgr::GetInstance() {
    return LazySingleton<CIconMgr>([] { return brinx::allocate<CIconMgr>(__FILE__, __LINE__, "CIconMgr::GetInstance"); });
}

// The cache keeps ownership: the caller gets a bare pointer and must not delete it. It stays valid
// as the map grows, since the map holds the image through a unique_ptr.
bool CIconMgr::GetImage(const std::wstring& path, ui::Image** out) {
    if (path.empty() || !out) return false;
    auto it = m_mapImages.find(path);
    if (it == m_mapImages.end()) it = m_mapImages.emplace(path, std::make_unique<ui::Image>(path.c_str())).first;
    *out = it->second.get();
    return true;
}

bool SetCtrlBitmapFromFile(CtrlBase* ctrl, const std::wstring& path) {
    if (!ctrl) return false;
    if (path.empty()) {
        if (ctrl->IsStateSet()) ctrl->SetPicture(nullptr);
        return false;
    }
    CIconMgr* mgr = CIconMgr::GetInstance();
    std::wstring imageDir = GetImageDir();
    if (!imageDir.empty() && imageDir.back() == L'/') imageDir.pop_back();

    HBITMAP bitmap = nullptr;
    bool temporary = false;
    auto it = mgr->m_mapBitmaps.find(path);
    if (it != mgr->m_mapBitmaps.end()) {
        bitmap = it->second;
    } else {
        ui::Image picture(path.c_str());
        if (picture.GetHBITMAP(0xFF000000u, &bitmap) == ui::Status::Ok && bitmap) {
            if (path.compare(0, imageDir.size(), imageDir) == 0) {
                // A cached handle stays with the map and is handed out again, so it must not be
                // deleted below: temporary stays false.
                mgr->m_mapBitmaps[path] = bitmap;
            } else {
                temporary = true;
            }
        }
    }
    // After a failed load the handle is still null, which clears the control; nothing was cached,
    // so the next call tries the file again.
    ctrl->SetPicture(bitmap);
    ctrl->Repaint(true);
    if (temporary) ui::DeleteObject(bitmap);
    return true;
}
