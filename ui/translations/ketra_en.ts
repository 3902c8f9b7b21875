<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CloseQuestion</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 and %n more</numerusform>
            <numerusform>%1 and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices are still being upgraded.</source>
        <translation>
            <numerusform>%n device is still being upgraded.</numerusform>
            <numerusform>%n devices are still being upgraded.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more have not started yet; closing leaves them out.</source>
        <translation>
            <numerusform>%n more has not started yet; closing leaves it out.</numerusform>
            <numerusform>%n more have not started yet; closing leaves them out.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Already have the whole image and may be writing it: %1.</source>
        <translation>
            <numerusform>Already has the whole image and may be writing it: %1.</numerusform>
            <numerusform>Already have the whole image and may be writing it: %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceListFeed</name>
    <message numerus="yes">
        <source>The list is full at %1 devices: %Ln more answers left out.</source>
        <translation>
            <numerusform>The list is full at %1 devices: %Ln more answer left out.</numerusform>
            <numerusform>The list is full at %1 devices: %Ln more answers left out.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln answers came too fast and were left out; Search lists them again.</source>
        <translation>
            <numerusform>%Ln answer came too fast and were left out; Search lists them again.</numerusform>
            <numerusform>%Ln answers came too fast and were left out; Search lists them again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceStatus</name>
    <message numerus="yes">
        <source>%n minutes ago</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours ago</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HistoryColumn</name>
    <message numerus="yes">
        <source>%n lines of the upgrade history could not be read and were skipped.</source>
        <translation>
            <numerusform>%n line of the upgrade history could not be read and was skipped.</numerusform>
            <numerusform>%n lines of the upgrade history could not be read and were skipped.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message numerus="yes">
        <source>None of the %n selected devices answered the last search, so none is upgraded. Press Search once they are back on the network.</source>
        <translation>
            <numerusform>None of the %n selected devices answered the last search, so none is upgraded. Press Search once they are back on the network.</numerusform>
            <numerusform>None of the %n selected devices answered the last search, so none is upgraded. Press Search once they are back on the network.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices selected</source>
        <translation>
            <numerusform>%n device selected</numerusform>
            <numerusform>%n devices selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices forgotten: a search that hears them again lists them anew.</source>
        <translation>
            <numerusform>%n device forgotten: a search that hears it again lists it anew.</numerusform>
            <numerusform>%n devices forgotten: a search that hears them again lists them anew.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message numerus="yes">
        <source>... and %n more</source>
        <translation>
            <numerusform>... and %n more</numerusform>
            <numerusform>... and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n other messages were left out.</source>
        <translation>
            <numerusform>%n other message was left out.</numerusform>
            <numerusform>%n other messages were left out.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Rollout</name>
    <message numerus="yes">
        <source>stop after %n failures</source>
        <translation>
            <numerusform>stop after %n failures</numerusform>
            <numerusform>stop after %n failures</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchControl</name>
    <message numerus="yes">
        <source>%n devices did not answer again: they are listed as missing.</source>
        <translation>
            <numerusform>%n device did not answer again: it is listed as missing.</numerusform>
            <numerusform>%n devices did not answer again: they are listed as missing.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices did not answer again and were taken off the list.</source>
        <translation>
            <numerusform>%n device did not answer again and was taken off the list.</numerusform>
            <numerusform>%n devices did not answer again and were taken off the list.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed.</source>
        <translation>
            <numerusform>%n device listed.</numerusform>
            <numerusform>%n devices listed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed: %1.</source>
        <translation>
            <numerusform>%n device listed: %1.</numerusform>
            <numerusform>%n devices listed: %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UpgradeChoice</name>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2)?</source>
        <translation>
            <numerusform>Upgrade %n device with %1 (%2)?</numerusform>
            <numerusform>Upgrade %n devices with %1 (%2)?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2) %3?</source>
        <translation>
            <numerusform>Upgrade %n device with %1 (%2) %3?</numerusform>
            <numerusform>Upgrade %n devices with %1 (%2) %3?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n have no address a device can have</source>
        <translation>
            <numerusform>%n has no address a device can have</numerusform>
            <numerusform>%n have no address a device can have</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n have an address another one has</source>
        <translation>
            <numerusform>%n has an address another one has</numerusform>
            <numerusform>%n have an address another one has</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows are missing devices (they did not answer the last search): left out.</source>
        <translation>
            <numerusform>

%n of the selected rows is a missing device (it did not answer the last search): left out.</numerusform>
            <numerusform>

%n of the selected rows are missing devices (they did not answer the last search): left out.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows will be skipped and sent nothing: %1.</source>
        <translation>
            <numerusform>

%n of the selected rows will be skipped and sent nothing: %1.</numerusform>
            <numerusform>

%n of the selected rows will be skipped and sent nothing: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of them already run this image</source>
        <translation>
            <numerusform>%n of them already runs this image</numerusform>
            <numerusform>%n of them already run this image</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n failed</numerusform>
            <numerusform>%n failed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unknown</source>
        <translation>
            <numerusform>%n unknown</numerusform>
            <numerusform>%n unknown</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not back after the reboot</source>
        <translation>
            <numerusform>%n not back after the reboot</numerusform>
            <numerusform>%n not back after the reboot</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n stopped</source>
        <translation>
            <numerusform>%n stopped</numerusform>
            <numerusform>%n stopped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not started</source>
        <translation>
            <numerusform>%n not started</numerusform>
            <numerusform>%n not started</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
... and %n more</source>
        <translation>
            <numerusform>
... and %n more</numerusform>
            <numerusform>
... and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Halted: %n devices did not succeed, more than the %1 allowed, so no more were started.

</source>
        <translation>
            <numerusform>Halted: %n device did not succeed, more than the %1 allowed, so no more were started.

</numerusform>
            <numerusform>Halted: %n devices did not succeed, more than the %1 allowed, so no more were started.

</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Halted once %n devices had not succeeded, more than the %1 allowed, but every device had been started by then.

</source>
        <translation>
            <numerusform>Halted once %n device had not succeeded, more than the %1 allowed, but every device had been started by then.

</numerusform>
            <numerusform>Halted once %n devices had not succeeded, more than the %1 allowed, but every device had been started by then.

</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UpgradeJob</name>
    <message numerus="yes">
        <source>Upgrade of %n devices started: image %1.</source>
        <translation>
            <numerusform>Upgrade of %n devices started: image %1.</numerusform>
            <numerusform>Upgrade of %n devices started: image %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UpgradeQuestion</name>
    <message numerus="yes">
        <source>&amp;Leave out the %n devices that already run this image</source>
        <translation>
            <numerusform>&amp;Leave out the device that already runs this image</numerusform>
            <numerusform>&amp;Leave out the %n devices that already run this image</numerusform>
        </translation>
    </message>
</context>
</TS>
