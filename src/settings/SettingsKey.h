#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// Where the per-user configuration lives: the settings file and the layout file. Tests point it at a
// temporary directory; an empty override means the user's own config directory.
namespace ConfigDirectory {
QString path();
void setOverride(const QString &directory);
} // namespace ConfigDirectory

// The program's key in the per-user store: one INI file in the config directory. It behaves like a
// registry key: it is opened (optionally created) and closed, and value names are matched without
// regard to case, so "Always on top" and "Always on Top" are one value.
//
// Values carry no type tag in an INI file. A value is an integer when its whole text is a decimal
// 32-bit integer; anything else (a hand-edited "Top=abc", a list, a stored variant) read as an
// integer counts as missing, so a damaged store never stops the window from starting.
class SettingsKey {
public:
    static constexpr const char *FileName = "Quorvane.ini";

    explicit SettingsKey(const QString &directory = ConfigDirectory::path());
    // A subkey of the program's key: a group of the same file, its name matched without regard to case.
    SettingsKey(const QString &directory, const QString &subKey);
    ~SettingsKey();
    SettingsKey(const SettingsKey &) = delete;
    SettingsKey &operator=(const SettingsKey &) = delete;

    QString filePath() const;

    // True when the key is open afterwards. Without canCreate a missing store stays missing.
    bool openKey(bool canCreate);
    void closeKey();
    bool isOpen() const { return m_settings != nullptr; }

    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;           // absent or not text: ""
    std::optional<int> readInteger(const QString &name) const; // absent or not an integer: nothing
    std::optional<bool> readBool(const QString &name) const;   // an integer, true when non-zero
    QStringList valueNames() const;

    // Each write reaches the file at once; one that cannot throws Error("Failed to set data for '<name>'").
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);
    bool deleteValue(const QString &name);

private:
    QString storedName(const QString &name) const;
    void write(const QString &name, const QString &text);

    QString m_directory;
    QString m_subKey;
    std::unique_ptr<QSettings> m_settings;
};
