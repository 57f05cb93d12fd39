#pragma once

// The cores' notices as the application shows them: the toast, the spinner over the window and the
// cancel-and-OK alert. The shell installs it at start-up, and so does every test window that shows screens.
class MVNoticePresenter {
public:
    MVNoticePresenter() = delete;

    static void install();
};
