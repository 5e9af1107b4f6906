#pragma once
// The language packs: "language/<code>/*.llp" files of KEY=VALUE lines in UTF-16LE under the program
// folder, the code kept in "language.txt".
#include <map>
#include <string>

#include "VelkaroUi.h"

class LangResManager {
public:
    // The process's object for the program folder, made on first use; never deleted.
    static LangResManager* Instance();
    // An object for another program folder (ending in '/'); tests use it.
    explicit LangResManager(std::wstring programDir);

    // The saved code: the first white-space-delimited word of "language.txt"; empty when the file is
    // missing, unreadable or empty, and when the word is not all decimal digits (it names a folder).
    std::wstring ReadLangCode() const;
    // Replaces the file's content with the code; a file that cannot be opened is left alone.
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
    std::wstring m_strCodeFile;
    std::wstring m_strCurLangCode;

private:
    std::map<std::wstring, std::wstring> m_mapStrings;
};

// The eight codes start-up accepts from the system.
bool IsSupportedLangCode(const std::wstring& code);
// Chooses the language once at start-up: the saved code, else the system's (1033 unless supported),
// saved; stores it as the current code and loads its packs.
void LoadLangCode(LangResManager& manager);
