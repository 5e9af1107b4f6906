#pragma once
// What the dialog tests share: the shipped skin opened and the English pack loaded for each test.
#include <string>

#include <gtest/gtest.h>

#include <QString>

#include "SkinDialog.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "program_folder.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace velkaro_win_test {

inline std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// Opens a skin: the shipped one or another folder.
inline ISkin* OpenSkin(const std::string& folder) {
    return ui::OpenSkinW(W(folder + "Main.dui").c_str(), W(folder + "Main.skn").c_str(), 0, 0, 0);
}

inline void UseLanguage(const wchar_t* code) {
    LangResManager* m = LangResManager::Instance();
    m->m_strCurLangCode = code;
    ASSERT_TRUE(m->LoadLangPack());
}

inline CString TextOf(CSkinDialog& d, const wchar_t* name) {
    CtrlBase* c = d.Ctrl(name);
    return c ? c->GetText() : CString(L"<missing>");
}

class SkinDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        ui::testing::ClearResponders();
        SetAppSkin(OpenSkin(ProgramDir() + "Themes/"));
        ASSERT_NE(GetAppSkin(), nullptr);
        UseLanguage(L"1033");
    }
    void TearDown() override {
        ui::testing::ClearResponders();
        SetAppSkin(nullptr);
        ui::FreeSkin();
        ui::PumpMessages();
    }
};

}  // namespace velkaro_win_test
