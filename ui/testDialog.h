// The program's only window: instructions, the two password fields, the
// strong-cipher check box and the column of four buttons.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <functional>
#include <optional>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxFileDialog;
class wxStaticText;
class wxTextCtrl;

enum class BatchKind; // BatchCommand.h

// The class is called testDialog on purpose, and its identifiers keep their
// uneven numbers (ID_STATICTEXT4 first): both are fixed by the program's
// contract, not leftovers.
class testDialog : public wxDialog
{
public:
    testDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~testDialog() override;

    static const long ID_STATICTEXT4;
    static const long ID_STATICTEXT5;
    static const long ID_STATICTEXT1;
    static const long ID_STATICTEXT2;
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL3;
    static const long ID_CHECKBOX1;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON5;
    static const long ID_BUTTON6;

    // How a batch learns which files to process. It returns false when the
    // user cancelled the choice. The default shows FileDialog; tests replace
    // it because the native GTK file dialog cannot be answered from a test.
    using FileChooser = std::function<bool(wxArrayString& paths)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }

    // The window started for files: for as long as it is open, the
    // command's button works on `files` instead of asking for them, and
    // Enter presses it, so that typing the password twice and Enter runs
    // the batch. The other button still asks.
    void PresetBatch(BatchKind kind, const wxArrayString& files);

    // How many files a batch works on at once: as many as there are cores,
    // unless a test sets it.
    void SetWorkerCount(unsigned count) { m_workerCount = count; }
    unsigned GetWorkerCount() const { return m_workerCount; }

    // Read by the batch commands.
    wxString GetPasswordText() const;
    wxString GetPasswordAgainText() const;
    bool IsStrongCipherChecked() const;
    wxFileDialog* GetFileDialog() const { return FileDialog; }

    void OnEncryptClick(wxCommandEvent& event);
    void OnDecryptClick(wxCommandEvent& event);
    void OnAboutClick(wxCommandEvent& event);
    void OnQuitClick(wxCommandEvent& event);

private:
    bool ShowFileDialog(wxArrayString& paths);
    // Where the file dialog opens the first time in a run.
    static wxString FirstChooserFolder();
    // The files a command's batch works on: the preset ones, or the chooser's.
    FileChooser ChooserFor(BatchKind kind) const;

    struct PresetFiles
    {
        BatchKind kind;
        wxArrayString files;
    };
    std::optional<PresetFiles> m_preset;

    wxBoxSizer* MainSizer = nullptr;
    wxButton* EncryptButton = nullptr;
    wxButton* DecryptButton = nullptr;
    wxButton* AboutButton = nullptr;
    wxButton* QuitButton = nullptr;
    wxCheckBox* StrongCipherCheck = nullptr;
    wxFileDialog* FileDialog = nullptr;
    wxStaticText* EncryptHintText = nullptr;
    wxStaticText* PasswordLabel = nullptr;
    wxStaticText* HowToText = nullptr;
    wxStaticText* DecryptHintText = nullptr;
    wxStaticText* PasswordHintText = nullptr;
    wxStaticText* PasswordAgainLabel = nullptr;
    wxTextCtrl* PasswordCtrl = nullptr;
    wxTextCtrl* PasswordAgainCtrl = nullptr;

    FileChooser m_chooseFiles;
    wxString m_chooserFolder; // of the last confirmed choice
    unsigned m_workerCount;

    wxDECLARE_EVENT_TABLE();
};
