#include "support/scripted_random.h"

#include <QtGlobal>

namespace norvellix::test {

void ScriptedRandom::push_real(double value)
{
    std::lock_guard lock(mutex_);
    draws_.push_back(Draw { true, value, 0 });
}

void ScriptedRandom::push_int(int value)
{
    std::lock_guard lock(mutex_);
    draws_.push_back(Draw { false, 0.0, value });
}

void ScriptedRandom::push(const QVariantList &draws)
{
    for (const QVariant &draw : draws) {
        if (draw.typeId() == QMetaType::Double)
            push_real(draw.toDouble());
        else
            push_int(draw.toInt());
    }
}

ScriptedRandom::Draw ScriptedRandom::next(bool real, const char *what)
{
    std::lock_guard lock(mutex_);
    if (draws_.empty())
        qFatal("ScriptedRandom: %s asked for after the %d scripted draws were used up", what, taken_);
    const Draw draw = draws_.front();
    if (draw.real != real)
        qFatal("ScriptedRandom: %s asked for, but draw %d was scripted as %s", what, taken_ + 1,
            draw.real ? "a real" : "a whole number");
    draws_.pop_front();
    ++taken_;
    return draw;
}

double ScriptedRandom::real01()
{
    const Draw draw = next(true, "real01()");
    if (draw.value < 0.0 || draw.value >= 1.0)
        qFatal("ScriptedRandom: real01() scripted as %f, outside [0, 1)", draw.value);
    return draw.value;
}

int ScriptedRandom::index(int n)
{
    const Draw draw = next(false, "index()");
    if (draw.whole < 0 || draw.whole >= n)
        qFatal("ScriptedRandom: index(%d) scripted as %d", n, draw.whole);
    return draw.whole;
}

int ScriptedRandom::int_inclusive(int a, int b)
{
    const Draw draw = next(false, "int_inclusive()");
    if (draw.whole < a || draw.whole > b)
        qFatal("ScriptedRandom: int_inclusive(%d, %d) scripted as %d", a, b, draw.whole);
    return draw.whole;
}

int ScriptedRandom::remaining() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(draws_.size());
}

int ScriptedRandom::taken() const
{
    std::lock_guard lock(mutex_);
    return taken_;
}

} // namespace norvellix::test
