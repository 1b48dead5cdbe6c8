#include "support/fake_dialogs.h"

namespace norvellix::test {

namespace {

class RecordingProgressDialog final : public ProgressDialog {
public:
    explicit RecordingProgressDialog(std::shared_ptr<ProgressDialogRecord> record)
        : record_(std::move(record))
    {
    }

    void set_maximum(int maximum) override
    {
        record_->maximum = maximum;
        record_->history.append(QStringLiteral("maximum %1").arg(maximum));
    }
    void set_value(int value) override
    {
        record_->value = value;
        record_->history.append(QStringLiteral("value %1").arg(value));
    }
    void set_label_text(const QString &text) override
    {
        record_->label = text;
        record_->history.append(QStringLiteral("label ") + text);
    }
    void close() override
    {
        record_->closed = true;
        record_->history.append(QStringLiteral("close"));
    }

private:
    std::shared_ptr<ProgressDialogRecord> record_;
};

} // namespace

UpdateChoice FakeDialogs::update_prompt(const UpdatePromptRequest &request)
{
    prompts.append(request);
    if (choices.empty())
        return UpdateChoice::later;
    const UpdateChoice choice = choices.front();
    choices.pop_front();
    return choice;
}

std::unique_ptr<ProgressDialog> FakeDialogs::open_progress_dialog(const ProgressDialogRequest &request)
{
    auto record = std::make_shared<ProgressDialogRecord>();
    record->request = request;
    record->label = request.label;
    progress_dialogs.append(record);
    return std::make_unique<RecordingProgressDialog>(record);
}

} // namespace norvellix::test
