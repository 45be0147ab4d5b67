<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
    <context>
        <name>L</name>
        <message>
            <source>%1 could not be saved</source>
            <translation>%1 个会话未能保存</translation>
        </message>
        <message>
            <source>%1 skipped: Session.md already there</source>
            <translation>已跳过 %1 个会话：Session.md 已存在</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>添加</translation>
        </message>
        <message>
            <source>Add to Project</source>
            <translation>添加到项目</translation>
        </message>
        <message>
            <source>Almost ready...</source>
            <translation>即将就绪…</translation>
        </message>
        <message>
            <source>App Language</source>
            <translation>界面语言</translation>
        </message>
        <message>
            <source>Audio Input</source>
            <translation>音频输入</translation>
        </message>
        <message>
            <source>Audio server unavailable. Transcription paused, reconnecting...</source>
            <translation>音频服务不可用，转写已暂停，正在重新连接…</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Best model for this Mac</source>
            <translation>最适合这台电脑的模型</translation>
        </message>
        <message>
            <source>Both (Beta)</source>
            <translation>两者（测试版）</translation>
        </message>
        <message>
            <source>Capture Mode</source>
            <translation>采集模式</translation>
        </message>
        <message>
            <source>Capture everything.
Miss nothing.</source>
            <translation>记录一切。
不错过任何细节。</translation>
        </message>
        <message>
            <source>Capture your screen alongside the conversation.</source>
            <translation>对话进行中，随手截取屏幕。</translation>
        </message>
        <message>
            <source>Captures mic + device audio — experimental, may have rough edges</source>
            <translation>同时采集麦克风和系统音频（实验功能，可能不够稳定）</translation>
        </message>
        <message>
            <source>Captures microphone audio only</source>
            <translation>仅采集麦克风音频</translation>
        </message>
        <message>
            <source>Captures system/device audio only</source>
            <translation>仅采集系统音频（电脑播放的声音）</translation>
        </message>
        <message>
            <source>Change</source>
            <translation>更改</translation>
        </message>
        <message>
            <source>Choose</source>
            <translation>选择</translation>
        </message>
        <message>
            <source>Companion</source>
            <translation>手机配套应用</translation>
        </message>
        <message>
            <source>Continue</source>
            <translation>继续</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>复制</translation>
        </message>
        <message>
            <source>Dark</source>
            <translation>深色</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>取消全选</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>系统音频</translation>
        </message>
        <message>
            <source>Download failed</source>
            <translation>下载失败</translation>
        </message>
        <message>
            <source>Downloading model...</source>
            <translation>正在下载模型…</translation>
        </message>
        <message>
            <source>Downloading...</source>
            <translation>下载中…</translation>
        </message>
        <message>
            <source>Enter this code on your iPhone to connect</source>
            <translation>在 iPhone 上输入此配对码即可连接</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
        <message>
            <source>Everything runs on-device. No cloud, no account, no telemetry.</source>
            <translation>全部在本机运行：不上云，无需账号，不收集使用数据。</translation>
        </message>
        <message>
            <source>Fully Private</source>
            <translation>完全私密</translation>
        </message>
        <message>
            <source>Get Started</source>
            <translation>开始使用</translation>
        </message>
        <message>
            <source>Global UI and menus</source>
            <translation>用于应用界面和菜单</translation>
        </message>
        <message>
            <source>Horizontal</source>
            <translation>横向</translation>
        </message>
        <message>
            <source>Inline Notes</source>
            <translation>随手笔记</translation>
        </message>
        <message>
            <source>Integrations</source>
            <translation>集成</translation>
        </message>
        <message>
            <source>LANGUAGE</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Layout</source>
            <translation>布局</translation>
        </message>
        <message>
            <source>Light</source>
            <translation>浅色</translation>
        </message>
        <message>
            <source>Listening...</source>
            <translation>正在聆听…</translation>
        </message>
        <message>
            <source>Live transcription language</source>
            <translation>实时转写语言</translation>
        </message>
        <message>
            <source>Loading speech engine...</source>
            <translation>正在加载语音引擎…</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>加载中…</translation>
        </message>
        <message>
            <source>Local Directory</source>
            <translation>本地文件夹</translation>
        </message>
        <message>
            <source>Markdown Output</source>
            <translation>Markdown 输出</translation>
        </message>
        <message>
            <source>Microphone</source>
            <translation>麦克风</translation>
        </message>
        <message>
            <source>New Topic...</source>
            <translation>新建话题…</translation>
        </message>
        <message>
            <source>No active session</source>
            <translation>暂无进行中的会话</translation>
        </message>
        <message>
            <source>No input devices</source>
            <translation>未找到输入设备</translation>
        </message>
        <message>
            <source>No sessions selected</source>
            <translation>未选择会话</translation>
        </message>
        <message>
            <source>Not Loaded</source>
            <translation>未加载</translation>
        </message>
        <message>
            <source>On-device AI captures speech in real time — yours and your screen's.</source>
            <translation>本机 AI 实时转写你说的话，以及电脑里播放的声音。</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Open in Claude Code</source>
            <translation>在 Claude Code 中打开</translation>
        </message>
        <message>
            <source>Open in Finder</source>
            <translation>在文件管理器中打开</translation>
        </message>
        <message>
            <source>Opens in</source>
            <translation>打开方式</translation>
        </message>
        <message>
            <source>Pairing Code</source>
            <translation>配对码</translation>
        </message>
        <message>
            <source>Pasted Image</source>
            <translation>粘贴的图片</translation>
        </message>
        <message>
            <source>Photo</source>
            <translation>照片</translation>
        </message>
        <message>
            <source>Preferences</source>
            <translation>偏好设置</translation>
        </message>
        <message>
            <source>Quit Pallwyn</source>
            <translation>退出 Pallwyn</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>已就绪</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>重试</translation>
        </message>
        <message>
            <source>Reveal</source>
            <translation>打开文件夹</translation>
        </message>
        <message>
            <source>SESSIONS</source>
            <translation>会话</translation>
        </message>
        <message>
            <source>STORAGE</source>
            <translation>存储</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
        <message>
            <source>Screenshot</source>
            <translation>截图</translation>
        </message>
        <message>
            <source>Screenshots</source>
            <translation>截图</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>Select a folder for Pallwyn data</source>
            <translation>选择 Pallwyn 数据的存放位置</translation>
        </message>
        <message>
            <source>Select a folder to export sessions</source>
            <translation>选择会话的导出位置</translation>
        </message>
        <message>
            <source>Select topic...</source>
            <translation>选择话题…</translation>
        </message>
        <message>
            <source>Session.md could not be written: %1</source>
            <translation>无法写入 Session.md：%1</translation>
        </message>
        <message>
            <source>Sessions save as plain files in %1. Your data, your rules.</source>
            <translation>会话以纯文本文件保存在 %1，你的数据你做主。</translation>
        </message>
        <message>
            <source>Setting up speech engine</source>
            <translation>正在准备语音引擎</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>Share with your AI</source>
            <translation>导出给 AI</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>跳过</translation>
        </message>
        <message>
            <source>Speech Engine</source>
            <translation>语音引擎</translation>
        </message>
        <message>
            <source>Speech engine ready</source>
            <translation>语音引擎已就绪</translation>
        </message>
        <message>
            <source>Start Session</source>
            <translation>开始会话</translation>
        </message>
        <message>
            <source>Start Using Pallwyn</source>
            <translation>开始使用 Pallwyn</translation>
        </message>
        <message>
            <source>Stop Session</source>
            <translation>结束会话</translation>
        </message>
        <message>
            <source>Storage</source>
            <translation>存储</translation>
        </message>
        <message>
            <source>System</source>
            <translation>跟随系统</translation>
        </message>
        <message>
            <source>System Default</source>
            <translation>系统默认</translation>
        </message>
        <message>
            <source>THEME</source>
            <translation>主题</translation>
        </message>
        <message>
            <source>The end of the session could not be written to its log: %1</source>
            <translation>无法在日志中写入会话结束记录：%1</translation>
        </message>
        <message>
            <source>The note could not be saved: %1</source>
            <translation>无法保存笔记：%1</translation>
        </message>
        <message>
            <source>The pasted image could not be saved: %1</source>
            <translation>无法保存粘贴的图片：%1</translation>
        </message>
        <message>
            <source>The photo could not be saved: %1</source>
            <translation>无法保存照片：%1</translation>
        </message>
        <message>
            <source>The screenshot could not be saved: %1</source>
            <translation>无法保存截图：%1</translation>
        </message>
        <message>
            <source>The session log was removed or replaced and is being written anew</source>
            <translation>会话日志已被删除或替换，正在重新写入</translation>
        </message>
        <message>
            <source>The session log's path no longer holds the log; events are still written to the original log file</source>
            <translation>会话日志的路径上已不再是该日志；事件仍写入原来的日志文件</translation>
        </message>
        <message>
            <source>This only happens once</source>
            <translation>仅首次使用时需要</translation>
        </message>
        <message>
            <source>Title</source>
            <translation>标题</translation>
        </message>
        <message>
            <source>Topic</source>
            <translation>话题</translation>
        </message>
        <message>
            <source>Transcription</source>
            <translation>转写</translation>
        </message>
        <message>
            <source>Type a note...</source>
            <translation>输入笔记…</translation>
        </message>
        <message>
            <source>Type quick thoughts without leaving your workflow.</source>
            <translation>不用切换窗口，随手记下想法。</translation>
        </message>
        <message>
            <source>Vertical</source>
            <translation>纵向</translation>
        </message>
        <message>
            <source>Voice Transcription</source>
            <translation>语音转写</translation>
        </message>
        <message>
            <source>WHILE YOU WAIT</source>
            <translation>等待期间</translation>
        </message>
        <message>
            <source>You can change these anytime in settings</source>
            <translation>之后可随时在设置中更改</translation>
        </message>
        <message>
            <source>Your ambient context layer</source>
            <translation>默默记录，为 AI 备好上下文</translation>
        </message>
        <message>
            <source>e.g. Weekly standup, Design review...</source>
            <translation>例如：每周站会、设计评审…</translation>
        </message>
        <message>
            <source>e.g. Work, Research, Ideas...</source>
            <translation>例如：工作、研究、想法…</translation>
        </message>
        <message>
            <source>hr</source>
            <translation>小时</translation>
        </message>
        <message>
            <source>min</source>
            <translation>分钟</translation>
        </message>
        <message>
            <source>sec</source>
            <translation>秒</translation>
        </message>
        <message>
            <source>Start or stop a session</source>
            <translation>开始或结束会话</translation>
        </message>
        <message>
            <source>Show the expanded panel while recording</source>
            <translation>录制时展开面板</translation>
        </message>
        <message>
            <source>Take a screenshot while recording</source>
            <translation>录制时截图</translation>
        </message>
        <message>
            <source>Take a screenshot while recording (second shortcut)</source>
            <translation>录制时截图（备用快捷键）</translation>
        </message>
        <message>
            <source>The screenshot was not taken.</source>
            <translation>未能截图。</translation>
        </message>
        <message>
            <source>Screenshots are not available on this desktop.</source>
            <translation>当前桌面环境不支持截图。</translation>
        </message>
        <message>
            <source>The new storage folder “%1” lies inside “%2”, which would have to move into itself. Choose a folder outside it.</source>
            <translation>新的存储文件夹“%1”位于“%2”内，文件夹无法移入其自身。请选择“%2”以外的文件夹。</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>撤销</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>重做</translation>
        </message>
        <message>
            <source>Cut</source>
            <translation>剪切</translation>
        </message>
        <message>
            <source>Paste</source>
            <translation>粘贴</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>删除</translation>
        </message>
    </context>
</TS>
