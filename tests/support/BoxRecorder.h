#pragma once

#include "toolkit/MessageBoxes.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Stands in for every message box while it lives: each box is recorded with its
// kind, caption and text and answered at once, so no test ever blocks on one.
// Boxes a test expects are queued with expect(); any other box, or an expected
// box that never came, is reported by problems().
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    // The next box must be of this kind with exactly this text.
    void expect(MessageBoxes::Kind kind, const QString& text);
    // The next box must be an error box whose text contains fragment.
    void expectErrorContaining(const QString& fragment);
    // The next box must be a question with exactly this text; it is answered
    // with answer (true for Yes).
    void expectQuestion(const QString& text, bool answer);
    // The next box must be a question whose text contains fragment; it is
    // answered with answer.
    void expectQuestionContaining(const QString& fragment, bool answer);
    // The next box must be a question with exactly this text; while it is
    // shown, meanwhile runs (as the user's wait before answering), then it is
    // answered with answer.
    void expectQuestion(const QString& text, bool answer, std::function<void()> meanwhile);
    // Boxes of this kind with exactly this text may come at any moment, any
    // number of times, outside the queue of expected ones.
    void allow(MessageBoxes::Kind kind, const QString& text);

    const std::vector<MessageBoxes::Box>& boxes() const { return boxes_; }
    // Empty when every box was expected, in order, and every expected box came.
    QString problems() const;

private:
    struct Expected {
        MessageBoxes::Kind kind;
        QString text;
        bool fragment;
        bool answer = true;
        std::function<void()> meanwhile = {};
    };
    std::deque<Expected> expected_;
    std::vector<Expected> allowed_;
    std::vector<MessageBoxes::Box> boxes_;
    QStringList unexpected_;
    MessageBoxes::Presenter previous_;
};
