#pragma once

#include <QString>

#include <optional>

namespace norvellix {

// How a chat message is put: the part that could be a request to the assistant, and whether the
// message asks about something or tells something instead. Only a request is carried out; a
// question is answered and a statement is talked about.
struct RequestForm {
    // The lower-cased message without its address ("hey", "please", "can you", "i want you to")
    // and trailing filler ("please", "for me", "thanks", end punctuation).
    QString body;
    // Where `body` starts in the lower-cased message.
    qsizetype offset = 0;
    // The body with the trailing filler and end punctuation it lost ("rename a.txt to ." keeps its
    // "."), at the same offset.
    QString whole;
    // "can you …", "could you …", "would you …": a request put as a question.
    bool polite = false;
    // "is …", "am I …", "how do I …", "what should I …", or a message ending in "?".
    bool question = false;
    // "I need …", "we're …", "my boss wants …": the message tells something.
    bool statement = false;
};

RequestForm read_request(const QString &lowered);

// A length of time said in a message: "15 minutes", "ten min", "half an hour", "an hour and a
// half", "2h", "30 seconds" (at least one minute).
struct SpokenLength {
    qsizetype start = 0; // in the searched text, with a leading "in", "after" or "for"
    qsizetype end = 0;
    int minutes = 0;
};
// The first length in `text` at or after `from`; saturating at the int's largest value.
std::optional<SpokenLength> find_length(const QString &text, qsizetype from = 0);

// A clock time said in a message: "at 9am", "at 5:30 pm", "at 17:00", "at noon", "a 5 am alarm",
// "for 6 in the morning", "at three thirty pm". With `bare_hours` an hour alone after "at" or
// "for" counts too ("wake me up at 7").
struct SpokenTime {
    qsizetype start = 0;
    qsizetype end = 0;
    int hour = 0;
    int minute = 0;
    bool tomorrow = false;
};
std::optional<SpokenTime> find_clock_time(const QString &text, bool bare_hours = false);

// The name a request gives its object, as a span of the text it was read from: quotes, articles
// and possessives ("the", "my"), the kind ("the file", "folder") and trailing filler left out;
// with `drop_kind` false the kind words stay ("the file manager" is "file manager").
struct ObjectName {
    qsizetype start = 0;
    qsizetype end = 0;
    // The request named the object's kind: file, folder, document, photo, picture, spreadsheet.
    bool kind = false;
    bool empty() const { return end <= start; }
};
ObjectName object_name(const QString &text, qsizetype start, qsizetype end, bool drop_kind = true);

// Whether a name reads as a file or folder: an extension ("budget.csv") or a path.
bool reads_as_file_name(const QString &name);

// "desktop", "documents" or "downloads" for the three folders however they are named ("my
// documents", "the desktop folder", "downloads"); empty for anything else.
QString common_folder_named(const QString &name);

} // namespace norvellix
