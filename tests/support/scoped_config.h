#pragma once

#include "config.h"

namespace norvellix::test {

// Registers a configuration as config() for its lifetime, then restores the one before it.
class ScopedConfig {
public:
    explicit ScopedConfig(Config &config)
        : previous_(set_config(&config))
    {
    }
    ~ScopedConfig() { set_config(previous_); }
    ScopedConfig(const ScopedConfig &) = delete;
    ScopedConfig &operator=(const ScopedConfig &) = delete;

private:
    Config *previous_;
};

} // namespace norvellix::test
