/*
 * Describes UpdateWindow as data: a fixed window with no minimise box, a coloured notice box, two
 * buttons and two links. The notice box's id is the one the update handlers append lines to. The
 * button ids are the ones UpdateWindowHandlers binds to the update and skip actions. The caller
 * supplies the link targets.
 */
#include <string>

#include "update/update_check.h"

WindowDefinition UpdateWindowDefinition(const std::string& forumAddress,
                                        const std::string& chatAddress) {
    WindowDefinition window;
    window.id = Window::UpdateWindow;
    window.title = "青禾软件提示您：软件发现有新版";
    window.outerWidth = 396;
    window.outerHeight = 288;
    window.minimiseBox = false;

    const FontSpec yaHei{{"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC"}, 14, 700};
    ControlDefinition notice =
        PlacedControl(update_window::编辑框1, ControlKind::TextEdit, 96, 0, 296, 224);
    // The site host is read while the window is being built, so the notice shows the host current
    // at that moment.
    notice.text =
        "*******作者晨舟 在线交流见青禾论坛******\r\n"
        "   更多优秀的软件\r\n"
        "  青禾论坛：" +
        SiteHost() + "\r\n" + std::string(28, '*');
    notice.accessibleName = "新版通知";
    notice.font = yaHei;
    notice.textColor = Rgb{255, 255, 255};
    notice.backgroundColor = Rgb{0, 0, 128};

    ControlDefinition forum =
        PlacedControl(update_window::超级链接框1, ControlKind::Link, 15, 35, 60, 16, "青禾论坛");
    forum.target = forumAddress;
    ControlDefinition chat =
        PlacedControl(update_window::超级链接框2, ControlKind::Link, 12, 102, 68, 16, "联系作者");
    chat.target = chatAddress;
    // The links use the notice's font families at a smaller size. They are set before the controls
    // list below is built.
    for (ControlDefinition* link : {&forum, &chat}) {
        link->font = FontSpec{yaHei.families, 12, 700};
    }

    window.controls = {
        notice,
        PlacedControl(update_window::按钮_更新, ControlKind::Button, 116, 223, 80, 38, "更新"),
        PlacedControl(update_window::按钮_不更新, ControlKind::Button, 280, 223, 80, 38, "不更新"),
        forum,
        chat,
    };
    return window;
}
