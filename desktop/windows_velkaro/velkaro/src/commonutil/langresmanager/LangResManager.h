#pragma once
// The language packs: "language/<code>/*.llp" files of KEY=VALUE lines in UTF-16LE under the program
// folder, the code kept in "language.txt" of the user's settings (the data folder VKConfig.ini is in): each user
// of the computer has a language of their own, and an installed program's folder cannot be written to.
#include <map>
#include <string>

#include "VelkaroUi.h"

class LangResManager {
public:
    // The process's object for the program folder and the user's settings folder, made on first use; never
    // deleted.
    static LangResManager* Instance();
    // An object for another program folder and settings folder (each ending in '/'; no settings folder: nothing
    // is kept); tests use it.
    explicit LangResManager(std::wstring programDir, std::wstring settingsDir = std::wstring());

    // The saved code: the first white-space-delimited word of the settings' "language.txt"; without that file
    // the one an earlier version kept beside the program, where this user wrote it. Empty when there is none,
    // it is unreadable or empty, or the word is not all decimal digits (it names a folder).
    std::wstring ReadLangCode() const;
    // Replaces the settings file's content with the code (the file and its folders made the user's alone); a
    // file that cannot be written is left alone.
    void WriteLangCode(const std::wstring& code) const;
    // Empties the texts and loads every "*.llp" of the current code's folder, in name order; a key keeps
    // its first text. False when the code is not all digits or the folder holds no pack.
    bool LoadLangPack();
    // Adds the lines of one pack's bytes (keys already present keep their text).
    void AddPack(const std::string& bytes);
    // The text of a key, or an empty text.
    std::wstring GetString(const std::wstring& key) const;
    CString GetText(const wchar_t* key) const { return CString(GetString(key ? key : L"")); }
    size_t Size() const { return m_mapStrings.size(); }

    std::wstring m_strModuleDir;
    std::wstring m_strCodeFile;     // in the user's settings; empty without them
    std::wstring m_strOldCodeFile;  // beside the program, read only
    std::wstring m_strCurLangCode;

private:
    std::map<std::wstring, std::wstring> m_mapStrings;
};

// The eight codes start-up accepts from the system.
bool IsSupportedLangCode(const std::wstring& code);
// Chooses the language once at start-up: the saved code, else the system's (1033 unless supported),
// saved; stores it as the current code and loads its packs.
void LoadLangCode(LangResManager& manager);
