/*
 * Installs a presenter for the recorder's lifetime that records every box and answers it at once
 * from a script. Each box is matched first against the allowed boxes and then against the head of
 * the expected queue. Mismatches are collected as text, and problems() joins them with any
 * expected boxes that never came.
 */
#include "tests/support/BoxRecorder.h"

#include <utility>

namespace {

QString describe(const MessageBoxes::Box& box)
{
    const QString kind = box.kind == MessageBoxes::Kind::Error ? QStringLiteral("error")
        : box.kind == MessageBoxes::Kind::Question             ? QStringLiteral("question")
                                                               : QStringLiteral("message");
    return QStringLiteral("%1 box \"%2\": \"%3\"").arg(kind, box.caption, box.text);
}

} // namespace

BoxRecorder::BoxRecorder()
{
    // The lambda captures this, so the recorder must outlive any box shown while it is installed;
    // the destructor puts the saved presenter back.
    previous_ = MessageBoxes::setPresenter([this](const MessageBoxes::Box& box) {
        boxes_.push_back(box);
        // Allowed boxes need exact text, are checked before the queue and never consume an
        // expectation.
        for (const Expected& a : allowed_) {
            if (a.kind == box.kind && a.text == box.text)
                return a.answer;
        }
        // An unscripted question is answered No: nothing it asks about happens.
        if (expected_.empty()) {
            unexpected_ << QStringLiteral("unexpected ") + describe(box);
            return false;
        }
        // A mismatched box still removes the head expectation, so the next box is compared against
        // the one after it.
        const Expected e = expected_.front();
        expected_.pop_front();
        // With fragment set, the text "disk full" matches the expectation "disk".
        const bool textOk = e.fragment ? box.text.contains(e.text) : box.text == e.text;
        if (e.kind != box.kind || !textOk) {
            unexpected_ << QStringLiteral("expected \"%1\", got ").arg(e.text) + describe(box);
            return false;
        }
        // Runs while the box counts as shown, before its answer is returned.
        if (e.meanwhile)
            e.meanwhile();
        return e.answer;
    });
}

BoxRecorder::~BoxRecorder()
{
    MessageBoxes::setPresenter(std::move(previous_));
}

void BoxRecorder::expect(MessageBoxes::Kind kind, const QString& text)
{
    expected_.push_back({kind, text, false});
}

void BoxRecorder::expectErrorContaining(const QString& fragment)
{
    expected_.push_back({MessageBoxes::Kind::Error, fragment, true});
}

void BoxRecorder::expectQuestion(const QString& text, bool answer)
{
    expected_.push_back({MessageBoxes::Kind::Question, text, false, answer});
}

void BoxRecorder::expectQuestionContaining(const QString& fragment, bool answer)
{
    expected_.push_back({MessageBoxes::Kind::Question, fragment, true, answer});
}

void BoxRecorder::expectQuestion(const QString& text, bool answer, std::function<void()> meanwhile)
{
    expected_.push_back({MessageBoxes::Kind::Question, text, false, answer, std::move(meanwhile)});
}

void BoxRecorder::allow(MessageBoxes::Kind kind, const QString& text)
{
    allowed_.push_back({kind, text, false});
}

QString BoxRecorder::problems() const
{
    QStringList all = unexpected_;
    // Expectations left in the queue are reported after the mismatches.
    for (const Expected& e : expected_)
        all << QStringLiteral("expected box never shown: \"%1\"").arg(e.text);
    return all.join(QStringLiteral("; "));
}
