<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AddressField</name>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>%1, part %2 of 4</source>
        <translation>%1，第 %2 段（共 4 段）</translation>
    </message>
</context>
<context>
    <name>Boxes</name>
    <message>
        <source>crc32 error!</source>
        <translation>CRC-32 错误！</translation>
    </message>
    <message>
        <source>Image file check error!</source>
        <translation>镜像文件检查出错！</translation>
    </message>
    <message>
        <source>AppUpgrade::connect error!
</source>
        <translation>AppUpgrade::connect 错误！
</translation>
    </message>
    <message>
        <source>Connect failure!</source>
        <translation>连接失败！</translation>
    </message>
    <message>
        <source>Send failure!</source>
        <translation>发送失败！</translation>
    </message>
    <message>
        <source>None of the selected rows has an address a device can have; nothing was sent.</source>
        <translation>所选的行中没有一行带有设备可用的地址；未发送任何内容。</translation>
    </message>
    <message>
        <source>Every selected device already runs this image (the history says so); nothing was sent.</source>
        <translation>所选的每台设备都已在运行此镜像（据历史记录）；未发送任何内容。</translation>
    </message>
</context>
<context>
    <name>CloseQuestion</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 及另外 %n 台</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices are still being upgraded.</source>
        <translation>
            <numerusform>仍有 %n 台设备正在升级。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more have not started yet; closing leaves them out.</source>
        <translation>
            <numerusform>另有 %n 台尚未开始；关闭将跳过它们。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Already have the whole image and may be writing it: %1.</source>
        <translation>
            <numerusform>已收到完整镜像、可能正在写入：%1。</numerusform>
        </translation>
    </message>
    <message>
        <source>A device whose connection is cut while it writes its image may be left without firmware.</source>
        <translation>设备在写入镜像时若连接被切断，可能会失去固件。</translation>
    </message>
    <message>
        <source>&amp;Keep upgrading</source>
        <translation>继续升级(&amp;K)</translation>
    </message>
    <message>
        <source>Close &amp;when these finish</source>
        <translation>完成后关闭(&amp;W)</translation>
    </message>
    <message>
        <source>C&amp;lose and cut</source>
        <translation>关闭并切断(&amp;L)</translation>
    </message>
</context>
<context>
    <name>Controls</name>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Checks the image file and sends it to the device at the address, or to every highlighted device</source>
        <translation>检查镜像文件，并将其发送到该地址的设备或每台选中的设备</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
    <message>
        <source>Shows or hides what has happened, line by line</source>
        <translation>逐行显示或隐藏已发生的情况</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Closes the tool</source>
        <translation>关闭本工具</translation>
    </message>
    <message>
        <source>Image file</source>
        <translation>镜像文件</translation>
    </message>
    <message>
        <source>The image that Upgrade sends; chosen with Select or by dropping the file on the window</source>
        <translation>“升级”所发送的镜像；用“选择”选取，或将文件拖放到窗口上</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Chooses the image file</source>
        <translation>选择镜像文件</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>设备地址</translation>
    </message>
    <message>
        <source>The address of the device to upgrade; it follows the highlighted row</source>
        <translation>要升级的设备的地址；随选中的行而变</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>重启</translation>
    </message>
    <message>
        <source>Tells the device to restart after a successful upgrade</source>
        <translation>升级成功后通知设备重新启动</translation>
    </message>
    <message>
        <source>The state of the upgrade</source>
        <translation>升级的状态</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>升级进度</translation>
    </message>
    <message>
        <source>How far the device has got, in percent</source>
        <translation>设备的进度（百分比）</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>The devices that answered the search, newest first, with the state of their upgrade and the last one recorded</source>
        <translation>应答搜索的设备，最新的在前，附带其升级状态和最近一次记录的升级</translation>
    </message>
    <message>
        <source>What the check of the chosen image found</source>
        <translation>对所选镜像的检查结果</translation>
    </message>
    <message>
        <source>Finds devices on the local network and upgrades their firmware</source>
        <translation>查找局域网中的设备并升级其固件</translation>
    </message>
    <message>
        <source>Asks the devices on the network to answer again; the list keeps its order, and the site&apos;s devices that do not answer are listed as missing</source>
        <translation>请网络上的设备再次应答；列表保持原有顺序，未应答的站点设备显示为缺失</translation>
    </message>
</context>
<context>
    <name>DeviceListFeed</name>
    <message numerus="yes">
        <source>The list is full at %1 devices: %Ln more answers left out.</source>
        <translation>
            <numerusform>列表已满（%1 台设备）：又有 %Ln 个应答被舍弃。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln answers came too fast and were left out; Search lists them again.</source>
        <translation>
            <numerusform>%Ln 个应答来得太快而被舍弃；“搜索”会重新列出它们。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceListMenu</name>
    <message>
        <source>Select &amp;failed</source>
        <translation>选中失败的(&amp;F)</translation>
    </message>
    <message>
        <source>Show &amp;only failed</source>
        <translation>只显示失败的(&amp;O)</translation>
    </message>
    <message>
        <source>Show only &amp;missing</source>
        <translation>只显示缺失的(&amp;M)</translation>
    </message>
    <message>
        <source>F&amp;ilter...</source>
        <translation>筛选(&amp;I)…</translation>
    </message>
    <message>
        <source>Save &amp;report...</source>
        <translation>保存报告(&amp;R)…</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>For&amp;get</source>
        <translation>忘记(&amp;G)</translation>
    </message>
</context>
<context>
    <name>DeviceStatus</name>
    <message>
        <source>Not started</source>
        <translation>未开始</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Success, back after %1 s</source>
        <translation>成功，%1 秒后恢复</translation>
    </message>
    <message>
        <source>Success, rebooted</source>
        <translation>成功，已重启</translation>
    </message>
    <message>
        <source>Not back: no answer after its reboot</source>
        <translation>未恢复：重启后没有应答</translation>
    </message>
    <message>
        <source>Unknown: %1</source>
        <translation>未知：%1</translation>
    </message>
    <message>
        <source>Stopped: rebooted, not yet back</source>
        <translation>已停止：已重启，尚未恢复</translation>
    </message>
    <message>
        <source>Stopped: %1</source>
        <translation>已停止：%1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>失败：%1</translation>
    </message>
    <message>
        <source>%1 (not tried again)</source>
        <translation>%1（未再尝试）</translation>
    </message>
    <message>
        <source>the device reported failure</source>
        <translation>设备报告失败</translation>
    </message>
    <message>
        <source>connect refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>no answer to connect</source>
        <translation>连接无应答</translation>
    </message>
    <message>
        <source>cannot reach it</source>
        <translation>无法访问</translation>
    </message>
    <message>
        <source>no socket for it</source>
        <translation>无可用套接字</translation>
    </message>
    <message>
        <source>hung up while sending</source>
        <translation>发送时断开</translation>
    </message>
    <message>
        <source>went silent while sending</source>
        <translation>发送时无响应</translation>
    </message>
    <message>
        <source>hung up while burning</source>
        <translation>写入时断开</translation>
    </message>
    <message>
        <source>hung up after the whole image</source>
        <translation>收到完整镜像后断开</translation>
    </message>
    <message>
        <source>went silent while burning</source>
        <translation>写入时无响应</translation>
    </message>
    <message>
        <source>went silent after the whole image</source>
        <translation>收到完整镜像后无响应</translation>
    </message>
    <message>
        <source>before anything was sent</source>
        <translation>尚未发送任何内容</translation>
    </message>
    <message>
        <source>while sending; it did not get the whole image</source>
        <translation>发送中；设备未收到完整镜像</translation>
    </message>
    <message>
        <source>may still be writing; do not power it off</source>
        <translation>可能仍在写入；请勿断电</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>未开始</translation>
    </message>
    <message>
        <source>no usable address</source>
        <translation>没有可用地址</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>Connecting (attempt %1)</source>
        <translation>正在连接（第 %1 次尝试）</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>Sending %1 %</source>
        <translation>正在发送 %1%</translation>
    </message>
    <message>
        <source>Burning %1 %</source>
        <translation>正在写入 %1%</translation>
    </message>
    <message>
        <source>Waiting to retry (attempt %1 of %2)</source>
        <translation>等待重试（第 %1 次，共 %2 次）</translation>
    </message>
    <message>
        <source>Waiting to retry (attempt %1 of %2): %3</source>
        <translation>等待重试（第 %1 次，共 %2 次）：%3</translation>
    </message>
    <message>
        <source>Rebooting</source>
        <translation>正在重启</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>缺失</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>刚刚</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes ago</source>
        <translation>
            <numerusform>%n 分钟前</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours ago</source>
        <translation>
            <numerusform>%n 小时前</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation>
            <numerusform>%n 天前</numerusform>
        </translation>
    </message>
    <message>
        <source>Missing, last seen %1</source>
        <translation>缺失，最后出现于%1</translation>
    </message>
</context>
<context>
    <name>DeviceTable</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Last upgrade</source>
        <translation>上次升级</translation>
    </message>
    <message>
        <source>, no news for %1 s</source>
        <translation>，%1 秒无新消息</translation>
    </message>
</context>
<context>
    <name>HistoryColumn</name>
    <message>
        <source>The upgrade history (%1) cannot be read: %2.</source>
        <translation>无法读取升级历史（%1）：%2。</translation>
    </message>
    <message numerus="yes">
        <source>%n lines of the upgrade history could not be read and were skipped.</source>
        <translation>
            <numerusform>升级历史中有 %n 行无法读取，已跳过。</numerusform>
        </translation>
    </message>
    <message>
        <source>Upgrades are not being recorded in the history (%1): %2.</source>
        <translation>升级未被记录到历史中（%1）：%2。</translation>
    </message>
    <message>
        <source>success</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>成功</translation>
    </message>
    <message>
        <source>failure</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>失败</translation>
    </message>
    <message>
        <source>unknown</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>未知</translation>
    </message>
    <message>
        <source>error</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>IDD_ABOUTBOX</name>
    <message>
        <source>About Ketra Upgrade Tool</source>
        <translation>关于 Ketra 升级工具</translation>
    </message>
    <message>
        <source>Upgrades device firmware</source>
        <translation>升级设备固件</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>IDD_MAIN_DIALOG</name>
    <message>
        <source>Varrow Ketra Upgrade Tool</source>
        <translation>Varrow Ketra 升级工具</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>升级(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>搜索(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>详细信息(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Image:</source>
        <translation>镜像(&amp;I)：</translation>
    </message>
    <message>
        <source>Se&amp;lect</source>
        <translation>选择(&amp;L)</translation>
    </message>
    <message>
        <source>I&amp;P:</source>
        <translation>I&amp;P：</translation>
    </message>
    <message>
        <source>&amp;Reboot</source>
        <translation>重启(&amp;R)</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>进度：</translation>
    </message>
</context>
<context>
    <name>ImageCheck</name>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Trusted key folder skipped: %1</source>
        <translation>已跳过受信任密钥文件夹：%1</translation>
    </message>
    <message>
        <source>Trusted key file skipped: %1</source>
        <translation>已跳过受信任密钥文件：%1</translation>
    </message>
    <message>
        <source>(owner uid %1, mode %2)</source>
        <translation>（所有者 uid %1，模式 %2）</translation>
    </message>
    <message>
        <source>%1: %2 belongs to another user %3.</source>
        <translation>%1：%2 属于另一个用户 %3。</translation>
    </message>
    <message>
        <source>%1: %2 can be written by other users %3.</source>
        <translation>%1：%2 可被其他用户写入 %3。</translation>
    </message>
    <message>
        <source>%1: where %2 leads cannot be told.</source>
        <translation>%1：无法确定 %2 指向何处。</translation>
    </message>
    <message>
        <source>Keys are trusted, but no trusted key file can be used: no image is accepted until one can.</source>
        <translation>已设有受信任密钥，但没有一个密钥文件可用：在有可用密钥之前不接受任何镜像。</translation>
    </message>
    <message>
        <source>The image has no signature (%1), and images must be signed by a trusted key.</source>
        <translation>镜像没有签名（%1），而镜像必须由受信任的密钥签名。</translation>
    </message>
    <message>
        <source>The image&apos;s signature %1 cannot be read.</source>
        <translation>无法读取镜像的签名 %1。</translation>
    </message>
    <message>
        <source>The image&apos;s signature %1 is damaged.</source>
        <translation>镜像的签名 %1 已损坏。</translation>
    </message>
    <message>
        <source>The image is signed by key %1, which is not trusted.</source>
        <translation>镜像由不受信任的密钥 %1 签名。</translation>
    </message>
    <message>
        <source>The image&apos;s signature (key %1) does not match it: the image was changed after it was signed, or the signature is of another file.</source>
        <translation>镜像的签名（密钥 %1）与其不符：镜像在签名后被修改过，或签名属于另一个文件。</translation>
    </message>
    <message>
        <source>The comment of the image&apos;s signature (key %1) was changed after signing.</source>
        <translation>镜像签名（密钥 %1）的注释在签名后被修改过。</translation>
    </message>
    <message>
        <source>The image&apos;s signature was refused.</source>
        <translation>镜像的签名被拒绝。</translation>
    </message>
    <message>
        <source>Damaged: its CRC-32 does not match its trailer</source>
        <translation>已损坏：其 CRC-32 与尾部信息不符</translation>
    </message>
    <message>
        <source>Cannot be used as an image</source>
        <translation>无法用作镜像</translation>
    </message>
    <message>
        <source>CRC-32 good; not signature-checked</source>
        <translation>CRC-32 正确；未检查签名</translation>
    </message>
    <message>
        <source>CRC-32 good; signed by key %1</source>
        <translation>CRC-32 正确；由密钥 %1 签名</translation>
    </message>
    <message>
        <source>CRC-32 good; signed by key %1 (%2)</source>
        <translation>CRC-32 正确；由密钥 %1 签名（%2）</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>已拒绝：%1</translation>
    </message>
    <message>
        <source>%1 Nothing was sent.</source>
        <translation>%1 未发送任何内容。</translation>
    </message>
</context>
<context>
    <name>ImageChoice</name>
    <message>
        <source>No file was given.</source>
        <translation>未指定文件。</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 不存在。</translation>
    </message>
    <message>
        <source>%1 is a folder, not an image file (*.img).</source>
        <translation>%1 是文件夹，不是镜像文件（*.img）。</translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 不是普通文件。</translation>
    </message>
    <message>
        <source>%1 is not an image file (*.img).</source>
        <translation>%1 不是镜像文件（*.img）。</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>无法读取 %1。</translation>
    </message>
    <message>
        <source>Only an image file (*.img) can be dropped here.</source>
        <translation>此处只能拖放镜像文件（*.img）。</translation>
    </message>
    <message>
        <source>%1 files were dropped; drop one image file (*.img).</source>
        <translation>拖放了 %1 个文件；请只拖放一个镜像文件（*.img）。</translation>
    </message>
    <message>
        <source>%1 is not a file on this computer.</source>
        <translation>%1 不是本计算机上的文件。</translation>
    </message>
</context>
<context>
    <name>ImageField</name>
    <message>
        <source>File(*.img)</source>
        <translation>文件 (*.img)</translation>
    </message>
    <message>
        <source>Image refused: %1</source>
        <translation>镜像被拒绝：%1</translation>
    </message>
    <message>
        <source>Image chosen: %1</source>
        <translation>已选择镜像：%1</translation>
    </message>
    <message>
        <source>Checking the image...</source>
        <translation>正在检查镜像…</translation>
    </message>
    <message>
        <source>Image checked: %1</source>
        <translation>镜像已检查：%1</translation>
    </message>
</context>
<context>
    <name>List</name>
    <message>
        <source>%1 icon. %2</source>
        <translation>%1图标。%2</translation>
    </message>
</context>
<context>
    <name>ListFilter</name>
    <message>
        <source>Filter:</source>
        <translation>筛选：</translation>
    </message>
    <message>
        <source>part of an ID, IP, MAC or status</source>
        <translation>ID、IP、MAC 或状态的一部分</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Shows only the devices whose ID, IP, MAC or status contain this text; Escape shows all</source>
        <translation>只显示 ID、IP、MAC 或状态中含有此文字的设备；按 Esc 显示全部</translation>
    </message>
    <message>
        <source>%1 of %2 shown, only those that did not succeed</source>
        <translation>显示 %1 / %2，仅未成功的</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>显示 %1 / %2</translation>
    </message>
    <message>
        <source>%1 of %2 shown, only the missing devices</source>
        <translation>显示 %1 / %2，仅缺失的设备</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>%1 %2 started.</source>
        <translation>%1 %2 已启动。</translation>
    </message>
    <message>
        <source>Box: %1</source>
        <translation>提示框：%1</translation>
    </message>
    <message>
        <source>Choose with Select, or drop an image file on the window</source>
        <translation>用“选择”选取，或将镜像文件拖放到窗口上</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>设备地址</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详细信息</translation>
    </message>
    <message>
        <source>What has happened, oldest first; the text can be selected and copied</source>
        <translation>已发生的情况，最早的在前；文字可以选中并复制</translation>
    </message>
    <message>
        <source>Devices found and missing</source>
        <translation>已找到与缺失的设备</translation>
    </message>
    <message>
        <source>The window closes once the devices in progress finish.</source>
        <translation>正在进行的设备完成后，窗口将关闭。</translation>
    </message>
    <message>
        <source>Closed during the upgrade: the connections in progress were cut.</source>
        <translation>在升级过程中关闭：进行中的连接已被切断。</translation>
    </message>
    <message>
        <source>%1 (%2) did not answer the last search, so it is not upgraded. Press Search once it is back on the network.</source>
        <translation>%1（%2）未应答上次搜索，因此不会升级。待其重新接入网络后请按“搜索”。</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n selected devices answered the last search, so none is upgraded. Press Search once they are back on the network.</source>
        <translation>
            <numerusform>所选的 %n 台设备都未应答上次搜索，因此都不会升级。待它们重新接入网络后请按“搜索”。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices selected</source>
        <translation>
            <numerusform>已选择 %n 台设备</numerusform>
        </translation>
    </message>
    <message>
        <source>The filter&apos;s text was cleared: it hid devices that did not succeed.</source>
        <translation>筛选文字已清除：它隐藏了未成功的设备。</translation>
    </message>
    <message numerus="yes">
        <source>%n devices forgotten: a search that hears them again lists them anew.</source>
        <translation>
            <numerusform>已忘记 %n 台设备：再次搜索到它们时会重新列出。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message numerus="yes">
        <source>... and %n more</source>
        <translation>
            <numerusform>…另有 %n 条</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n other messages were left out.</source>
        <translation>
            <numerusform>另有 %n 条消息被省略。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Rollout</name>
    <message>
        <source>%1: &apos;%2&apos; is neither a number of devices nor a share such as 10%.</source>
        <translation>%1：“%2”既不是设备数量，也不是 10% 这样的比例。</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is out of range: %3.</source>
        <translation>%1：“%2”超出范围：%3。</translation>
    </message>
    <message>
        <source>Waves</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>a wave is at least 1 device, or a share above 0% and at most 100%</source>
        <translation>每批至少 1 台设备，或大于 0% 且不超过 100% 的比例</translation>
    </message>
    <message>
        <source>Failures allowed</source>
        <translation>允许的失败数</translation>
    </message>
    <message>
        <source>a share is at most 100%</source>
        <translation>比例不超过 100%</translation>
    </message>
    <message>
        <source>…</source>
        <translation>…</translation>
    </message>
    <message>
        <source>in %1 waves of %2, then %3</source>
        <translation>分 %1 批，每批 %2，随后 %3</translation>
    </message>
    <message>
        <source>in waves of %1, then %2</source>
        <translation>分批进行，每批 %1，随后 %2</translation>
    </message>
    <message>
        <source>all at once</source>
        <translation>全部同时进行</translation>
    </message>
    <message>
        <source>no stop for failures</source>
        <translation>失败时不停止</translation>
    </message>
    <message>
        <source>stop after the first failure</source>
        <translation>首次失败后停止</translation>
    </message>
    <message numerus="yes">
        <source>stop after %n failures</source>
        <translation>
            <numerusform>%n 次失败后停止</numerusform>
        </translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1；%2</translation>
    </message>
</context>
<context>
    <name>RunBar</name>
    <message>
        <source>Devices:</source>
        <translation>设备：</translation>
    </message>
    <message>
        <source>Done:</source>
        <translation>完成：</translation>
    </message>
    <message>
        <source>How far the device has got, in percent</source>
        <translation>设备的进度（百分比）</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>Close some programs or windows</source>
        <translation>请关闭一些程序或窗口</translation>
    </message>
    <message>
        <source>Allow this program to use the network</source>
        <translation>请允许本程序使用网络</translation>
    </message>
    <message>
        <source>Turn IPv4 networking on</source>
        <translation>请开启 IPv4 网络</translation>
    </message>
    <message>
        <source>Check the network settings</source>
        <translation>请检查网络设置</translation>
    </message>
    <message>
        <source>The search for devices cannot start: no network socket could be opened (%1). A device can still be upgraded by typing its address. %2, then press Search to try again.</source>
        <translation>无法开始搜索设备：无法打开网络套接字（%1）。仍可通过输入地址来升级设备。%2，然后按“搜索”重试。</translation>
    </message>
    <message>
        <source>Search sent to %1, UDP port %2.</source>
        <translation>搜索已发送至 %1，UDP 端口 %2。</translation>
    </message>
    <message>
        <source>%1 found</source>
        <translation>已找到 %1 台</translation>
    </message>
    <message>
        <source>%1 found, %2 missing</source>
        <translation>已找到 %1 台，缺失 %2 台</translation>
    </message>
</context>
<context>
    <name>SearchControl</name>
    <message>
        <source>Answers that found no room in the list</source>
        <translation>列表中放不下的应答</translation>
    </message>
    <message numerus="yes">
        <source>%n devices did not answer again: they are listed as missing.</source>
        <translation>
            <numerusform>%n 台设备未再次应答：它们显示为缺失。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices did not answer again and were taken off the list.</source>
        <translation>
            <numerusform>%n 台设备未再次应答，已从列表中移除。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed.</source>
        <translation>
            <numerusform>已列出 %n 台设备。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed: %1.</source>
        <translation>
            <numerusform>已列出 %n 台设备：%1。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SiteDevices</name>
    <message>
        <source>there is no folder for it</source>
        <translation>没有用于存放的文件夹</translation>
    </message>
    <message>
        <source>it is a symbolic link, and they are never kept through one</source>
        <translation>它是符号链接，设备信息不会通过符号链接保存</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>它不是普通文件</translation>
    </message>
    <message>
        <source>other users could change it or its folder, so it is not used</source>
        <translation>其他用户可能修改它或其文件夹，因此不予使用</translation>
    </message>
    <message>
        <source>it is damaged or not a database; it is left as it is</source>
        <translation>它已损坏或不是数据库；保持原样</translation>
    </message>
    <message>
        <source>it is another program&apos;s database; it is left as it is</source>
        <translation>它是其他程序的数据库；保持原样</translation>
    </message>
    <message>
        <source>a later release wrote it; it is left as it is</source>
        <translation>它由更新的版本写入；保持原样</translation>
    </message>
    <message>
        <source>another program has held it for too long</source>
        <translation>另一个程序占用它太久</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>The site&apos;s devices are not being remembered (%1): %2.</source>
        <translation>站点的设备未被记录（%1）：%2。</translation>
    </message>
</context>
<context>
    <name>StatusIcons</name>
    <message>
        <source>empty circle</source>
        <translation>空心圆</translation>
    </message>
    <message>
        <source>arrow</source>
        <translation>箭头</translation>
    </message>
    <message>
        <source>circular arrow</source>
        <translation>循环箭头</translation>
    </message>
    <message>
        <source>tick</source>
        <translation>对勾</translation>
    </message>
    <message>
        <source>cross</source>
        <translation>叉号</translation>
    </message>
    <message>
        <source>question mark</source>
        <translation>问号</translation>
    </message>
    <message>
        <source>exclamation mark</source>
        <translation>感叹号</translation>
    </message>
    <message>
        <source>square</source>
        <translation>方块</translation>
    </message>
    <message>
        <source>dash</source>
        <translation>短横</translation>
    </message>
    <message>
        <source>struck-out circle</source>
        <translation>带斜线的圆</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>About Ketra Upgrade Tool(&amp;A)...</source>
        <translation>关于 Ketra 升级工具(&amp;A)…</translation>
    </message>
    <message>
        <source>Windows socket initial error。</source>
        <translation>套接字初始化错误。</translation>
    </message>
</context>
<context>
    <name>UpgradeChoice</name>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2)?</source>
        <translation>
            <numerusform>用 %1（%2）升级 %n 台设备？</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2) %3?</source>
        <translation>
            <numerusform>用 %1（%2）升级 %n 台设备，%3？</numerusform>
        </translation>
    </message>
    <message>
        <source>

They are not told to reboot (Reboot is not ticked).</source>
        <translation>

不会通知它们重启（未勾选“重启”）。</translation>
    </message>
    <message>
        <source>

Each is told to reboot after a success, and checked to come back.</source>
        <translation>

每台设备在成功后会收到重启指令，并检查其是否恢复。</translation>
    </message>
    <message>
        <source>

Each is told to reboot after a success; whether it comes back cannot be checked, since the search has no socket.</source>
        <translation>

每台设备在成功后会收到重启指令；由于搜索没有套接字，无法检查其是否恢复。</translation>
    </message>
    <message numerus="yes">
        <source>%n have no address a device can have</source>
        <translation>
            <numerusform>%n 行没有设备可用的地址</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n have an address another one has</source>
        <translation>
            <numerusform>%n 行的地址与其他行相同</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows are missing devices (they did not answer the last search): left out.</source>
        <translation>
            <numerusform>

所选的行中有 %n 行是缺失的设备（未应答上次搜索）：已跳过。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows will be skipped and sent nothing: %1.</source>
        <translation>
            <numerusform>

所选的行中有 %n 行将被跳过，不发送任何内容：%1。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of them already run this image</source>
        <translation>
            <numerusform>其中 %n 台已在运行此镜像</numerusform>
        </translation>
    </message>
    <message>
        <source>

%1 (the history says so): left out.</source>
        <translation>

%1（据历史记录）：已跳过。</translation>
    </message>
    <message>
        <source>

%1 (the history says so): upgraded again.</source>
        <translation>

%1（据历史记录）：再次升级。</translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n 台失败</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unknown</source>
        <translation>
            <numerusform>%n 台未知</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not back after the reboot</source>
        <translation>
            <numerusform>%n 台重启后未恢复</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n stopped</source>
        <translation>
            <numerusform>%n 台已停止</numerusform>
        </translation>
    </message>
    <message>
        <source>Halted: %1 failed, more than the %2 allowed; %3 of %4 done</source>
        <translation>已中止：%1 台失败，超过允许的 %2 台；已完成 %3 / %4</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>已完成 %1 / %2</translation>
    </message>
    <message>
        <source>Wave %1 of %2: %3</source>
        <translation>第 %1 批，共 %2 批：%3</translation>
    </message>
    <message numerus="yes">
        <source>%n not started</source>
        <translation>
            <numerusform>%n 台未开始</numerusform>
        </translation>
    </message>
    <message>
        <source>

Did not succeed:
%1</source>
        <translation>

未成功：
%1</translation>
    </message>
    <message numerus="yes">
        <source>
... and %n more</source>
        <translation>
            <numerusform>
…另有 %n 台</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 upgraded</source>
        <translation>已升级 %1 台</translation>
    </message>
    <message numerus="yes">
        <source>Halted: %n devices did not succeed, more than the %1 allowed, so no more were started.

</source>
        <translation>
            <numerusform>已中止：%n 台设备未成功，超过允许的 %1 台，因此不再开始新的设备。

</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Halted once %n devices had not succeeded, more than the %1 allowed, but every device had been started by then.

</source>
        <translation>
            <numerusform>在 %n 台设备未成功、超过允许的 %1 台时中止，但此时所有设备都已开始。

</numerusform>
        </translation>
    </message>
    <message>
        <source>

The devices that did not succeed and those never started are left selected: once the cause is found, Upgrade goes on with them.</source>
        <translation>

未成功和未开始的设备保持选中：找到原因后，“升级”会继续处理它们。</translation>
    </message>
    <message>
        <source>

The devices that did not succeed are left selected: Upgrade tries them again.</source>
        <translation>

未成功的设备保持选中：“升级”会再次尝试它们。</translation>
    </message>
</context>
<context>
    <name>UpgradeJob</name>
    <message numerus="yes">
        <source>Upgrade of %n devices started: image %1.</source>
        <translation>
            <numerusform>已开始升级 %n 台设备：镜像 %1。</numerusform>
        </translation>
    </message>
    <message>
        <source>Checking:</source>
        <translation>检查中：</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>进度：</translation>
    </message>
    <message>
        <source>Upgrade started: image %1, device %2.</source>
        <translation>升级已开始：镜像 %1，设备 %2。</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>(no address)</source>
        <translation>（无地址）</translation>
    </message>
    <message>
        <source>Upgrade stopped before any device was started.</source>
        <translation>升级在任何设备开始前即已停止。</translation>
    </message>
    <message>
        <source>Upgrade refused: %1</source>
        <translation>升级被拒绝：%1</translation>
    </message>
    <message>
        <source>Upgrade over before the device answered.</source>
        <translation>升级在设备应答前结束。</translation>
    </message>
    <message>
        <source>The history could not be read (%1): devices already upgraded with this image cannot be told apart.</source>
        <translation>无法读取历史记录（%1）：无法识别已用此镜像升级过的设备。</translation>
    </message>
    <message>
        <source>Upgrade not started.</source>
        <translation>升级未开始。</translation>
    </message>
    <message>
        <source>Every device already runs this image: nothing was sent.</source>
        <translation>每台设备都已在运行此镜像：未发送任何内容。</translation>
    </message>
    <message>
        <source>Device: %1 %2%</source>
        <translation>设备：%1 %2%</translation>
    </message>
    <message>
        <source>Upgrade over: %1</source>
        <translation>升级结束：%1</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>停止(&amp;S)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Starts no further device; those in progress finish</source>
        <translation>不再开始新的设备；进行中的设备将完成</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>升级(&amp;U)</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Checks the image file and sends it to the device at the address, or to every highlighted device</source>
        <translation>检查镜像文件，并将其发送到该地址的设备或每台选中的设备</translation>
    </message>
    <message>
        <source>Stop: no further device is started; those in progress finish.</source>
        <translation>停止：不再开始新的设备；进行中的设备将完成。</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>正在停止</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>保存报告</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Report saved: %1</source>
        <translation>报告已保存：%1</translation>
    </message>
    <message>
        <source>Report not saved: %1</source>
        <translation>报告未保存：%1</translation>
    </message>
    <message>
        <source>The report could not be saved to %1: %2.</source>
        <translation>无法将报告保存到 %1：%2。</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Save &amp;report...</source>
        <translation>保存报告(&amp;R)…</translation>
    </message>
</context>
<context>
    <name>UpgradeQuestion</name>
    <message>
        <source>&amp;Waves:</source>
        <translation>批次(&amp;W)：</translation>
    </message>
    <message>
        <source>Sizes of the waves, each started once the one before has its outcomes: numbers of devices or shares such as 10%, the last repeated (1,10%,100%)</source>
        <translation>各批的大小，每批在前一批有结果后开始：设备数量或 10% 这样的比例，最后一个会重复使用（1,10%,100%）</translation>
    </message>
    <message>
        <source>&amp;Failures allowed:</source>
        <translation>允许的失败数(&amp;F)：</translation>
    </message>
    <message>
        <source>A number of devices, or a share of all of them such as 5%: once more have not succeeded, no more devices are started</source>
        <translation>设备数量，或全部设备的比例（如 5%）：未成功的设备超过此数后，不再开始新的设备</translation>
    </message>
    <message numerus="yes">
        <source>&amp;Leave out the %n devices that already run this image</source>
        <translation>
            <numerusform>跳过已在运行此镜像的 %n 台设备(&amp;L)</numerusform>
        </translation>
    </message>
    <message>
        <source>The history says their last upgrade with this very image succeeded</source>
        <translation>据历史记录，它们上一次用同一镜像的升级已成功</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>升级(&amp;U)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>UpgradeTexts</name>
    <message>
        <source>The device stopped answering for %1 s; the upgrade was stopped. Check the device and try again.</source>
        <translation>设备 %1 秒没有应答；升级已停止。请检查设备后重试。</translation>
    </message>
    <message>
        <source>it is a symbolic link, and the history is never kept through one</source>
        <translation>它是符号链接，历史记录不会通过符号链接保存</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>它不是普通文件</translation>
    </message>
</context>
</TS>
