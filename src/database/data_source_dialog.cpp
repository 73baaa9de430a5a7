// The data-source dialog and the prompt that shows it.
#include "database/data_source_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/program_state.h"
#include "platform/ui_service.h"

namespace orvane::database {
namespace {

// A value in braces when it holds what would end it.
QString attributeValue(const QString& v)
{
    return v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('{')) || v.contains(QLatin1Char('}'))
               ? QLatin1Char('{') + v + QLatin1Char('}')
               : v;
}

} // namespace

DataSourceDialog::DataSourceDialog(const engine::DataSourceQuestion& q, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DataSourceDialog"));
    setWindowTitle(QStringLiteral("Select Data Source"));
    auto* layout = new QVBoxLayout(this);
    if (!q.problem.empty()) {
        auto* problem = new QLabel(QString::fromStdString(q.problem), this);
        problem->setObjectName(QStringLiteral("problem"));
        problem->setWordWrap(true);
        layout->addWidget(problem);
    }
    // Each list's label is its buddy, so that its access key moves to it.
    auto* sourcesLabel = new QLabel(QStringLiteral("&Data sources:"), this);
    layout->addWidget(sourcesLabel);
    sources_ = new QListWidget(this);
    sourcesLabel->setBuddy(sources_);
    sources_->setObjectName(QStringLiteral("sources"));
    for (const auto& s : q.sources) {
        auto* item = new QListWidgetItem(QString::fromStdString(s.name) + QStringLiteral(" (") +
                                         QString::fromStdString(s.description) +
                                         (s.system ? QStringLiteral(", system)") : QStringLiteral(")")));
        item->setData(Qt::UserRole, QString::fromStdString(s.name));
        sources_->addItem(item);
    }
    layout->addWidget(sources_);
    auto* driversLabel = new QLabel(QStringLiteral("Or a dri&ver:"), this);
    layout->addWidget(driversLabel);
    drivers_ = new QListWidget(this);
    driversLabel->setBuddy(drivers_);
    drivers_->setObjectName(QStringLiteral("drivers"));
    for (const auto& d : q.drivers) drivers_->addItem(QString::fromStdString(d));
    layout->addWidget(drivers_);
    // Choosing in one list clears the other: the choice is one or the other.
    connect(sources_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) drivers_->setCurrentRow(-1);
    });
    connect(drivers_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) sources_->setCurrentRow(-1);
    });
    auto* form = new QFormLayout();
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("user"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    attributes_ = new QLineEdit(this);
    attributes_->setObjectName(QStringLiteral("attributes"));
    attributes_->setText(QString::fromStdString(q.given));
    form->addRow(QStringLiteral("&User name:"), user_);
    form->addRow(QStringLiteral("&Password:"), password_);
    form->addRow(QStringLiteral("&Further attributes:"), attributes_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString DataSourceDialog::connectString() const
{
    QStringList parts;
    if (auto* s = sources_->currentItem(); s && sources_->currentRow() >= 0)
        parts << QStringLiteral("DSN=") + attributeValue(s->data(Qt::UserRole).toString());
    else if (auto* d = drivers_->currentItem(); d && drivers_->currentRow() >= 0)
        parts << QStringLiteral("DRIVER={") + d->text() + QLatin1Char('}');
    if (!user_->text().isEmpty()) parts << QStringLiteral("UID=") + attributeValue(user_->text());
    if (!password_->text().isEmpty()) parts << QStringLiteral("PWD=") + attributeValue(password_->text());
    if (!attributes_->text().trimmed().isEmpty()) parts << attributes_->text().trimmed();
    return parts.join(QLatin1Char(';'));
}

std::optional<std::string> DataSourceDialogPrompt::ask(const engine::DataSourceQuestion& question)
{
    DataSourceDialog dialog(question);
    platform::ui().showModal(&dialog);
    if (dialog.result() != QDialog::Accepted) return std::nullopt;
    return dialog.connectString().toStdString();
}

void installDataSourcePrompt()
{
    static DataSourceDialogPrompt prompt;
    programState().engine().setDataSourcePrompt(&prompt);
}

} // namespace orvane::database
