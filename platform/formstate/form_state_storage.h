#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Keeps chosen properties of one top-level window in the window-layout INI file, in the
// section named after the window's class. Each property is one readable key
// "<object path>.<property>" (just "<property>" for the window itself) whose value is text:
//
//   [Tfrm_W_A_main]
//   geometry=120,80,1024,700,maximized
//   actSetDoQuery.checked=true
//   edtColorbg1.text=文书档案
//   dbgrid1.layoutState=...
//
// Timing: the properties are read each time the window is shown, before the window's own
// showEvent runs; they are written when a close of the window is allowed (for a QDialog:
// when it finishes) and, if they have not been written since they were last read, when the
// storage is destroyed. Declare the storage as a member of the window class (not as a child
// object): members are destroyed before the window's children, so the controls still exist
// for that last write.
//
// A missing file, a missing or foreign section, a missing key or a value that does not
// convert to the property's type leaves that property as it is. Writing replaces only this
// window's section; every other line of the file is kept byte for byte.
class FormStateStorage : public QObject {
    Q_OBJECT
public:
    struct Property {
        // Empty for the window itself; otherwise object names separated by '/', each looked
        // up among the descendants of the previous one (the first among the window's).
        QString objectPath;
        QString propertyName;
    };

    FormStateStorage(QWidget *window, const QString &iniPath, const QString &section);
    ~FormStateStorage() override;

    FormStateStorage(const FormStateStorage &) = delete;
    FormStateStorage &operator=(const FormStateStorage &) = delete;

    // Adds a property to the list (a repeated one is listed once). The window's own
    // "geometry" stands for its normal geometry together with its maximised or full-screen
    // state. Supported types: bool, integers, floating point, QString, QByteArray, QColor,
    // QFont, QRect, QSize, QPoint, QDate, QTime, QDateTime, enums and flags of the meta-object
    // system, and any type Qt converts to and from text.
    void addProperty(const QString &objectPath, const QString &propertyName);
    const QList<Property> &properties() const { return m_properties; }

    QString iniPath() const { return m_iniPath; }
    void setIniPath(const QString &path) { m_iniPath = path; }
    QString section() const { return m_section; }
    QWidget *window() const { return m_window; }

    // The key a property is stored under.
    static QString keyOf(const Property &property);

    // Reads the section and sets every listed property that has a usable stored value;
    // returns how many were set.
    int restore();
    // Writes every listed property that exists into the section, replacing what the section
    // held; returns false when the file could not be written (and emits writeFailed).
    bool save();

signals:
    // The layout file is there but could not be read (a folder in its place, no right to
    // read it): the properties keep their values. Sent by restore().
    void readFailed(const QString &iniPath, const QString &reason);
    // The layout file could not be read before the write, or not written; the file is as
    // it was. Also sent from the last write when the storage is destroyed.
    void writeFailed(const QString &iniPath, const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *findObject(const QString &path) const;
    // The section's keys and raw values; `error` gets why a file that is there could not be read.
    QHash<QString, QString> readSection(bool *found, QString *error) const;
    void windowFinished();

    QPointer<QWidget> m_window;
    QString m_iniPath;
    QString m_section;
    QList<Property> m_properties;
    bool m_isDialog = false;
    bool m_closeRequested = false;
    bool m_readSinceWrite = false;
};
