#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Several QtTest classes share one executable: each test source registers its class with
// NORVELLIX_TEST_CLASS and the shared main runs them all in turn.
namespace norvellix::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

void register_test_class(const char *name, TestFactory factory);

template <typename T>
struct TestRegistrar {
    explicit TestRegistrar(const char *name)
    {
        register_test_class(name, [] { return std::make_unique<T>(); });
    }
};

} // namespace norvellix::test

#define NORVELLIX_TEST_CLASS(Class) \
    static const ::norvellix::test::TestRegistrar<Class> norvellix_test_registrar_##Class(#Class);
