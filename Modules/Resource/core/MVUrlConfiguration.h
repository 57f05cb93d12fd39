#pragma once

// Hands the configured share domain to MVUrlManager, which lives below the configuration. The application's
// start-up calls install() once, before anything builds a share address.
class MVUrlConfiguration {
public:
    static void install();
};
