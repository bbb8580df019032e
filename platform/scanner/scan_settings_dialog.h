#pragma once

#include "scanner/sane_scanner.h"

#include <QDialog>
#include <QVariantMap>

class QComboBox;
class QPushButton;
class QSpinBox;

// "扫描设置": the device's own window, shown when a scan starts: the settings the device offers
// (its source, mode and resolution). Accepting it ("扫描") scans with the choices;
// "取消" scans nothing.
class ScanSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // preset: values to show instead of the device's current ones, where the device allows them.
    ScanSettingsDialog(const QString &deviceText, const QList<scanner::Option> &options,
                       const QVariantMap &preset = {}, QWidget *parent = nullptr);

    // Option name → the value chosen, for every option shown.
    QVariantMap choices() const;
    // The editor of an option, named as the option: a QComboBox for a list of values, a
    // QSpinBox for a range; nullptr when the option is not shown.
    QWidget *editor(const QString &name) const;

    QPushButton *btnScan;
    QPushButton *btnCancel;

private:
    struct Row {
        scanner::Option option;
        QComboBox *list = nullptr;
        QSpinBox *range = nullptr;
    };
    QList<Row> m_rows;
};
