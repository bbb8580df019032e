#include "scanner/scan_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString labelOf(const scanner::Option &option)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("source"), QStringLiteral("来源:")},
        {QStringLiteral("mode"), QStringLiteral("模式:")},
        {QStringLiteral("resolution"), QStringLiteral("分辨率:")},
    };
    return labels.value(option.name, option.title + QLatin1Char(':'));
}

// The common values of SANE's drivers in Chinese; any other value is shown as the driver names it.
QString textOf(const scanner::Option &option, const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        static const QHash<QString, QString> names = {
            {QStringLiteral("Flatbed"), QStringLiteral("平板")},
            {QStringLiteral("ADF"), QStringLiteral("自动进纸器")},
            {QStringLiteral("Automatic Document Feeder"), QStringLiteral("自动进纸器")},
            {QStringLiteral("ADF Front"), QStringLiteral("自动进纸器(正面)")},
            {QStringLiteral("ADF Back"), QStringLiteral("自动进纸器(背面)")},
            {QStringLiteral("ADF Duplex"), QStringLiteral("自动进纸器(双面)")},
            {QStringLiteral("Transparency Adapter"), QStringLiteral("透射稿适配器")},
            {QStringLiteral("Color"), QStringLiteral("彩色")},
            {QStringLiteral("Gray"), QStringLiteral("灰度")},
            {QStringLiteral("Lineart"), QStringLiteral("黑白")},
            {QStringLiteral("Halftone"), QStringLiteral("半色调")},
        };
        return names.value(value.toString(), value.toString());
    }
    const QString number = QString::number(value.toDouble());
    return option.unit.isEmpty() ? number : number + QLatin1Char(' ') + option.unit;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool text = a.typeId() == QMetaType::QString;
    if (text != (b.typeId() == QMetaType::QString))
        return false;
    return text ? a.toString() == b.toString() : a.toDouble() == b.toDouble();
}

} // namespace

ScanSettingsDialog::ScanSettingsDialog(const QString &deviceText, const QList<scanner::Option> &options,
                                       const QVariantMap &preset, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanSettingsDialog"));
    setWindowTitle(QStringLiteral("扫描设置"));

    auto *device = new QLabel(QStringLiteral("扫描设备: ") + deviceText, this);
    device->setObjectName(QStringLiteral("lblDevice"));
    device->setWordWrap(true);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const scanner::Option &option : options) {
        Row row{option};
        const QVariant wanted = preset.value(option.name);
        if (option.isRange()) {
            row.range = new QSpinBox(this);
            row.range->setRange(option.minimum, option.maximum);
            row.range->setSingleStep(option.step);
            if (!option.unit.isEmpty())
                row.range->setSuffix(QLatin1Char(' ') + option.unit);
            const bool usable = wanted.isValid() && wanted.typeId() != QMetaType::QString && wanted.canConvert<double>()
                                && wanted.toDouble() >= option.minimum && wanted.toDouble() <= option.maximum;
            row.range->setValue(qRound((usable ? wanted : option.value).toDouble()));
            row.range->setObjectName(option.name);
            form->addRow(labelOf(option), row.range);
        } else {
            row.list = new QComboBox(this);
            int current = -1, chosen = -1;
            for (const QVariant &choice : option.choices) {
                if (sameValue(choice, option.value))
                    current = row.list->count();
                if (wanted.isValid() && sameValue(choice, wanted))
                    chosen = row.list->count();
                row.list->addItem(textOf(option, choice), choice);
            }
            row.list->setCurrentIndex(chosen >= 0 ? chosen : qMax(current, 0));
            row.list->setObjectName(option.name);
            form->addRow(labelOf(option), row.list);
        }
        m_rows.append(row);
    }

    auto *buttons = new QDialogButtonBox(this);
    btnScan = buttons->addButton(QStringLiteral("扫描"), QDialogButtonBox::AcceptRole);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnScan->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(device);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(340);
}

QVariantMap ScanSettingsDialog::choices() const
{
    QVariantMap chosen;
    for (const Row &row : m_rows) {
        if (row.range)
            chosen.insert(row.option.name, row.range->value());
        else if (row.list->currentIndex() >= 0)
            chosen.insert(row.option.name, row.list->currentData());
    }
    return chosen;
}

QWidget *ScanSettingsDialog::editor(const QString &name) const
{
    for (const Row &row : m_rows) {
        if (row.option.name == name)
            return row.range ? static_cast<QWidget *>(row.range) : row.list;
    }
    return nullptr;
}
