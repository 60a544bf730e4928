#include "settings/SettingsKey.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString &overrideDirectory()
{
    static QString directory;
    return directory;
}
} // namespace

namespace ConfigDirectory {
QString path()
{
    if (!overrideDirectory().isEmpty())
        return overrideDirectory();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void setOverride(const QString &directory)
{
    overrideDirectory() = directory;
}
} // namespace ConfigDirectory

SettingsKey::SettingsKey(const QString &directory)
    : m_directory(directory)
{
}

SettingsKey::SettingsKey(const QString &directory, const QString &subKey)
    : m_directory(directory)
    , m_subKey(subKey)
{
}

SettingsKey::~SettingsKey() = default;

QString SettingsKey::filePath() const
{
    return QDir(m_directory).filePath(QLatin1String(FileName));
}

bool SettingsKey::openKey(bool canCreate)
{
    closeKey();
    const QString path = filePath();
    if (!QFile::exists(path)) {
        if (!canCreate)
            return false;
        if (!QDir().mkpath(m_directory))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (!m_subKey.isEmpty()) {
        QString group = m_subKey;
        const QStringList groups = m_settings->childGroups();
        for (const QString &existing : groups) {
            if (existing.compare(m_subKey, Qt::CaseInsensitive) == 0)
                group = existing;
        }
        if (!canCreate && !groups.contains(group)) {
            m_settings.reset();
            return false;
        }
        m_settings->beginGroup(group);
    }
    return true;
}

void SettingsKey::closeKey()
{
    if (m_settings)
        m_settings->sync();
    m_settings.reset();
}

QString SettingsKey::storedName(const QString &name) const
{
    if (!m_settings)
        return {};
    const QStringList keys = m_settings->childKeys();
    for (const QString &key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return {};
}

QStringList SettingsKey::valueNames() const
{
    return m_settings ? m_settings->childKeys() : QStringList();
}

bool SettingsKey::valueExists(const QString &name) const
{
    return !storedName(name).isEmpty();
}

QString SettingsKey::readString(const QString &name) const
{
    const QString key = storedName(name);
    if (key.isEmpty())
        return {};
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString();
}

std::optional<int> SettingsKey::readInteger(const QString &name) const
{
    const QString key = storedName(name);
    if (key.isEmpty())
        return std::nullopt;
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int)
        return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<bool> SettingsKey::readBool(const QString &name) const
{
    const std::optional<int> number = readInteger(name);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

void SettingsKey::write(const QString &name, const QString &text)
{
    if (!m_settings)
        throw Error(Texts::failedToSetData(name));
    const QString old = storedName(name);
    if (!old.isEmpty() && old != name)
        m_settings->remove(old);
    m_settings->setValue(name, text);
    m_settings->sync();
    // The status keeps the first error met: a FormatError from reading a hand-damaged file stays there
    // although the file is then rewritten cleanly, so only a refused write counts.
    if (m_settings->status() == QSettings::AccessError)
        throw Error(Texts::failedToSetData(name));
}

void SettingsKey::writeString(const QString &name, const QString &value)
{
    write(name, value);
}

void SettingsKey::writeInteger(const QString &name, int value)
{
    write(name, QString::number(value));
}

void SettingsKey::writeBool(const QString &name, bool value)
{
    write(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsKey::deleteValue(const QString &name)
{
    const QString key = storedName(name);
    if (key.isEmpty())
        return false;
    m_settings->remove(key);
    m_settings->sync();
    return m_settings->status() != QSettings::AccessError;
}
