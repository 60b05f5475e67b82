// Quendle's widget configuration file (widgets.json). Widgets that are read save and read back
// to the same configurations.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

#include "widget/host/WidgetStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendle;
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Parsed<std::vector<PlacedWidget>> widgets = widgetsFromJson(text);
    if (!widgets) return 0;
    for (const PlacedWidget& widget : *widgets.value) {
        (void)resolvedButtons(widget.configuration);
        const QJsonObject json = configurationToJson(widget.configuration);
        if (!configurationFromJson(kindOf(widget.configuration), json)) __builtin_trap();
    }
    return 0;
}
