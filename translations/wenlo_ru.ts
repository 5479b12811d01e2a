<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>BkgndCfgBase</name>
    <message>
        <source>Form1</source>
        <translation>Форма1</translation>
    </message>
    <message>
        <source>Main window background:</source>
        <translation>Фон главного окна:</translation>
    </message>
    <message>
        <source>Icon margin:</source>
        <translation>Отступ значков:</translation>
    </message>
    <message>
        <source>Place:</source>
        <translation>Размещение:</translation>
    </message>
</context>
<context>
    <name>EditFile</name>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
</context>
<context>
    <name>IdleWatchConfigBase</name>
    <message>
        <source>Form1</source>
        <translation>Форма1</translation>
    </message>
    <message>
        <source>Set &quot;Away&quot; status after</source>
        <translation>Ставить статус «Отошёл» через</translation>
    </message>
    <message>
        <source>minutes not using computer</source>
        <translation>мин. без работы за компьютером</translation>
    </message>
    <message>
        <source>minutes of &quot;Away&quot;</source>
        <translation>мин. в статусе «Отошёл»</translation>
    </message>
    <message>
        <source>Set &quot;N/A&quot; status after</source>
        <translation>Ставить статус «Недоступен» через</translation>
    </message>
    <message>
        <source>Disable online alert in &quot;Away&quot;, &quot;N/A&quot;, &quot;DND&quot; and &quot;Occupied&quot; List</source>
        <translation>Не оповещать о входе контактов в статусах «Отошёл», «Недоступен», «Не беспокоить» и «Занят»</translation>
    </message>
</context>
<context>
    <name>KeepAboveCfgBase</name>
    <message>
        <source>Form1</source>
        <translation>Форма1</translation>
    </message>
    <message>
        <source>Show &amp;main window in task manager</source>
        <translation>Показывать &amp;главное окно на панели задач</translation>
    </message>
    <message>
        <source>&amp;Container always on top</source>
        <translation>Окна &amp;сообщений поверх всех окон</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;Menu</source>
        <translation>&amp;Меню</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Инструменты</translation>
    </message>
</context>
<context>
    <name>StoreRootConfigBase</name>
    <message>
        <source>Form1</source>
        <translation>Форма1</translation>
    </message>
    <message>
        <source>Use &amp;default path</source>
        <translation>Использовать каталог по &amp;умолчанию</translation>
    </message>
    <message>
        <source>Path for config files:</source>
        <translation>Каталог для файлов настроек:</translation>
    </message>
</context>
<context>
    <name>TransparentCfgBase</name>
    <message>
        <source>Form1</source>
        <translation>Форма1</translation>
    </message>
    <message>
        <source>Transparency main window:</source>
        <translation>Прозрачность главного окна:</translation>
    </message>
    <message>
        <source>Transparent only if inactive</source>
        <translation>Прозрачно, только когда окно неактивно</translation>
    </message>
</context>
<context>
    <name>Wenlo</name>
    <message>
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Отошёл</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>Недоступен</translation>
    </message>
    <message>
        <source>DND</source>
        <translation>Не беспокоить</translation>
    </message>
    <message>
        <source>Occupied</source>
        <translation>Занят</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Не в сети</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Настройки...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>New &amp;message...</source>
        <translation>Новое &amp;сообщение...</translation>
    </message>
    <message>
        <source>New message</source>
        <translation>Новое сообщение</translation>
    </message>
    <message>
        <source>Chat with:</source>
        <translation>Разговор с:</translation>
    </message>
    <message>
        <source>Chat with %1</source>
        <translation>Разговор с %1</translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation>&amp;Отправить</translation>
    </message>
    <message>
        <source>Me: %1</source>
        <translation>Я: %1</translation>
    </message>
    <message>
        <source>%1 is online</source>
        <translation>%1 в сети</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Обновления</translation>
    </message>
    <message>
        <source>Newer releases of Wenlo</source>
        <translation>Новые версии Wenlo</translation>
    </message>
    <message>
        <source>Wenlo asks the update service once a day whether a newer release exists. When there is one, a balloon at this button tells you.</source>
        <translation>Раз в день Wenlo спрашивает службу обновлений, не вышла ли новая версия. Если вышла, об этом скажет подсказка у этой кнопки.</translation>
    </message>
    <message>
        <source>The update plug-in is not loaded, so Wenlo does not look for newer releases.</source>
        <translation>Модуль обновлений не загружен, поэтому Wenlo не ищет новые версии.</translation>
    </message>
    <message>
        <source>Address not opened</source>
        <translation>Адрес не открыт</translation>
    </message>
    <message>
        <source>Wenlo opens only web pages (http and https addresses). This address was not opened:
%1</source>
        <translation>Wenlo открывает только веб-страницы (адреса http и https). Этот адрес не открыт:
%1</translation>
    </message>
    <message numerus="yes">
        <source>%n messages</source>
        <translation>
            <numerusform>%n сообщение</numerusform>
            <numerusform>%n сообщения</numerusform>
            <numerusform>%n сообщений</numerusform>
        </translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Подробнее</translation>
    </message>
    <message>
        <source>Remind later</source>
        <translation>Напомнить позже</translation>
    </message>
    <message>
        <source>New version Wenlo is released</source>
        <translation>Вышла новая версия Wenlo</translation>
    </message>
    <message>
        <source>Select background picture</source>
        <translation>Выберите фоновый рисунок</translation>
    </message>
    <message>
        <source>Contact - left</source>
        <translation>Контакт - слева</translation>
    </message>
    <message>
        <source>Contact - scale</source>
        <translation>Контакт - растянуть</translation>
    </message>
    <message>
        <source>Window - left top</source>
        <translation>Окно - слева вверху</translation>
    </message>
    <message>
        <source>Window - left bottom</source>
        <translation>Окно - слева внизу</translation>
    </message>
    <message>
        <source>Window - left center</source>
        <translation>Окно - слева по центру</translation>
    </message>
    <message>
        <source>Window - scale</source>
        <translation>Окно - растянуть</translation>
    </message>
    <message>
        <source>Get more skins</source>
        <translation>Другие фоновые рисунки</translation>
    </message>
    <message>
        <source>Graphics(%1)</source>
        <translation>Изображения(%1)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>There is already an auto hidden window on this edge.
Only one auto hidden window is allowed on each edge.</source>
        <translation>У этого края экрана уже есть автоматически скрываемое окно.
У каждого края может быть только одно такое окно.</translation>
    </message>
    <message>
        <source>AutoHide</source>
        <translation>Автоскрытие</translation>
    </message>
    <message>
        <source>Always on top</source>
        <translation>Поверх всех окон</translation>
    </message>
    <message>
        <source>Set home directory</source>
        <translation>Задать домашний каталог</translation>
    </message>
    <message>
        <source>Home directory</source>
        <translation>Домашний каталог</translation>
    </message>
    <message>
        <source>IdleWatch</source>
        <translation>Простой</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Фон</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Прозрачность</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновление</translation>
    </message>
    <message>
        <source>On Top</source>
        <translation>Поверх окон</translation>
    </message>
    <message>
        <source>Dock</source>
        <translation>Прикрепление к краю</translation>
    </message>
    <message>
        <source>Plugin provides select directory for store config files</source>
        <translation>Модуль позволяет выбрать каталог для файлов настроек</translation>
    </message>
    <message>
        <source>Plugin provides set away and N/A status after some idle time</source>
        <translation>Модуль ставит статус «Отошёл» и «Недоступен», когда компьютером какое-то время не пользуются</translation>
    </message>
    <message>
        <source>Plugin provides background pictures for user list</source>
        <translation>Модуль рисует фоновые картинки в списке контактов</translation>
    </message>
    <message>
        <source>Plugin provides windows transparency
This plugin works only on Windows 2000 or Windows XP</source>
        <translation>Модуль делает окна прозрачными
Этот модуль работает только в Windows 2000 и Windows XP</translation>
    </message>
    <message>
        <source>Plugin provides notifications about update Wenlo software</source>
        <translation>Модуль сообщает о выходе новых версий Wenlo</translation>
    </message>
    <message>
        <source>Plugin provides main window and containers always on top</source>
        <translation>Модуль держит главное окно и окна сообщений поверх остальных окон</translation>
    </message>
    <message>
        <source>Plugin provides dock main window to left or right side of screen</source>
        <translation>Модуль прикрепляет главное окно к левому или правому краю экрана</translation>
    </message>
    <message>
        <source>There is no X11 display to reach: wenlo runs without desktop effects.</source>
        <translation>Нет доступного дисплея X11: wenlo работает без эффектов рабочего стола.</translation>
    </message>
    <message>
        <source>This wenlo was built without the X11 desktop: it runs without desktop effects.</source>
        <translation>Эта сборка wenlo не поддерживает рабочий стол X11: она работает без эффектов рабочего стола.</translation>
    </message>
    <message>
        <source>Wenlo runs on the toolkit&apos;s %1 platform without an X11 display: there are no desktop effects.</source>
        <translation>Wenlo работает на платформе %1 без дисплея X11: эффектов рабочего стола нет.</translation>
    </message>
    <message>
        <source>always on top</source>
        <translation>поверх всех окон</translation>
    </message>
    <message>
        <source>translucency</source>
        <translation>прозрачность</translation>
    </message>
    <message>
        <source>docking to a screen edge</source>
        <translation>прикрепление к краю экрана</translation>
    </message>
    <message>
        <source>idle time from keyboard and mouse (only pointer movement counts)</source>
        <translation>время бездействия клавиатуры и мыши (учитывается только движение указателя)</translation>
    </message>
    <message>
        <source>This desktop cannot show: %1. The plug-ins keep their settings for another desktop.</source>
        <translation>Этот рабочий стол не может показать: %1. Модули сохраняют свои настройки для другого рабочего стола.</translation>
    </message>
    <message>
        <source>cannot save %1: %2; nothing was written</source>
        <translation>не удалось сохранить %1: %2; ничего не записано</translation>
    </message>
    <message>
        <source>cannot save %1: it leads to %2, which is not a regular file; nothing was written</source>
        <translation>не удалось сохранить %1: файл ведёт к %2, а это не обычный файл; ничего не записано</translation>
    </message>
    <message>
        <source>cannot save %1: it is not a regular file; nothing was written</source>
        <translation>не удалось сохранить %1: это не обычный файл; ничего не записано</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 — не обычный файл</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB</source>
        <translation>%1 больше %2 МиБ</translation>
    </message>
    <message>
        <source>%1 is not a wenlo configuration file</source>
        <translation>%1 — не файл настроек wenlo</translation>
    </message>
    <message>
        <source>%1 is damaged</source>
        <translation>%1 повреждён</translation>
    </message>
    <message>
        <source>cannot save %1: a section named &quot;%2&quot; cannot be written; nothing was written</source>
        <translation>не удалось сохранить %1: раздел с именем «%2» записать нельзя; ничего не записано</translation>
    </message>
    <message>
        <source>cannot save %1: the folder %2 cannot be made</source>
        <translation>не удалось сохранить %1: не удаётся создать папку %2</translation>
    </message>
    <message>
        <source>cannot save %1: %2; the file on disk is unchanged</source>
        <translation>не удалось сохранить %1: %2; файл на диске не изменён</translation>
    </message>
    <message>
        <source>a device is left as it is</source>
        <translation>устройство оставлено как есть</translation>
    </message>
    <message>
        <source>its name is empty</source>
        <translation>его имя пусто</translation>
    </message>
    <message>
        <source>its name holds a line break or another control character</source>
        <translation>в его имени есть перевод строки или другой управляющий символ</translation>
    </message>
    <message>
        <source>its name %1 is the host's own</source>
        <translation>имя %1 занято самой программой</translation>
    </message>
    <message>
        <source>cut off: the file has %1 bytes, its segments need %2</source>
        <translation>файл обрезан: в нём %1 байт, а его сегментам нужно %2</translation>
    </message>
    <message>
        <source>damaged: no usable program headers</source>
        <translation>файл повреждён: нет пригодных заголовков программы</translation>
    </message>
    <message>
        <source>damaged: a segment lies beyond any file</source>
        <translation>файл повреждён: сегмент лежит за пределами любого файла</translation>
    </message>
    <message>
        <source>%1: not a plug-in (%2)</source>
        <translation>%1: не модуль (%2)</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>нет такого файла</translation>
    </message>
    <message>
        <source>%1: not loaded: %2</source>
        <translation>%1: не загружен: %2</translation>
    </message>
    <message>
        <source>%1: not loaded: a plug-in named %2 is loaded already</source>
        <translation>%1: не загружен: модуль с именем %2 уже загружен</translation>
    </message>
    <message>
        <source>no GetPluginInfo</source>
        <translation>нет GetPluginInfo</translation>
    </message>
    <message>
        <source>GetPluginInfo gave no usable descriptor</source>
        <translation>GetPluginInfo не вернул пригодного описания</translation>
    </message>
    <message>
        <source>%1; it was moved to %2 and the defaults are used</source>
        <translation>%1; он перенесён в %2, используются настройки по умолчанию</translation>
    </message>
    <message>
        <source>%1; it stays where it is (%2) and the defaults are used</source>
        <translation>%1; он остаётся на месте (%2), используются настройки по умолчанию</translation>
    </message>
    <message>
        <source>%1: plug-in &quot;%2&quot; did not start</source>
        <translation>%1: модуль «%2» не запустился</translation>
    </message>
    <message>
        <source>%1: plug-in &quot;%2&quot; is not available on this desktop</source>
        <translation>%1: модуль «%2» недоступен на этом рабочем столе</translation>
    </message>
    <message>
        <source>no plug-ins found in %1</source>
        <translation>в %1 не найдено ни одного модуля</translation>
    </message>
    <message>
        <source>its name is not valid in the locale's encoding</source>
        <translation>её имя недопустимо в кодировке системы</translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation>это не папка</translation>
    </message>
    <message>
        <source>it cannot be used</source>
        <translation>ею нельзя воспользоваться</translation>
    </message>
    <message>
        <source>the folder %1 given with %2 cannot be used: %3; the configuration is kept in %4</source>
        <translation>папку %1, заданную через %2, использовать нельзя: %3; настройки хранятся в %4</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>%1 is not a regular file; the settings in it are neither read nor changed</source>
        <translation>%1 — не обычный файл; настройки в нём не читаются и не меняются</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB; the settings in it are neither read nor changed</source>
        <translation>%1 больше %2 МиБ; настройки в нём не читаются и не меняются</translation>
    </message>
    <message>
        <source>cannot save %1: the configuration would be larger than %2 MiB; the file on disk is unchanged</source>
        <translation>не удалось сохранить %1: настройки заняли бы больше %2 МиБ; файл на диске не изменён</translation>
    </message>
    <message>
        <source>another wenlo runs on %1 but does not answer</source>
        <translation>на %1 уже работает другой wenlo, но он не отвечает</translation>
    </message>
    <message>
        <source>cannot listen at %1: %2; a second wenlo on %3 cannot hand over</source>
        <translation>не удалось слушать %1: %2; второй wenlo на %3 не сможет передать управление</translation>
    </message>
    <message>
        <source>cannot make the lock in %1: a second wenlo on %2 is not stopped</source>
        <translation>не удалось создать блокировку в %1: второй wenlo на %2 не будет остановлен</translation>
    </message>
    <message>
        <source>there is no private runtime folder: a second wenlo on %1 is not stopped</source>
        <translation>нет личной папки времени выполнения: второй wenlo на %1 не будет остановлен</translation>
    </message>
    <message>
        <source>wenlo already runs on %1: its window was brought to the front</source>
        <translation>wenlo уже работает на %1: его окно выведено на передний план</translation>
    </message>
    <message>
        <source>%1; it was moved to %2</source>
        <translation>%1; он перемещён в %2</translation>
    </message>
    <message>
        <source>%1 was changed while wenlo ran: those changes (%2) are kept and take effect at the next start</source>
        <translation>%1 изменён, пока работал wenlo: эти изменения (%2) сохранены и вступят в силу при следующем запуске</translation>
    </message>
    <message>
        <source>%1 was changed while wenlo ran, and this run changed the same settings (%2): the file keeps its changes, this run's are in %3</source>
        <translation>%1 изменён, пока работал wenlo, а этот сеанс изменил те же настройки (%2): в файле остались его изменения, изменения сеанса — в %3</translation>
    </message>
    <message>
        <source>%1 was changed while wenlo ran, and this run changed the same settings (%2): the file keeps its changes; this run's could not be kept: %3</source>
        <translation>%1 изменён, пока работал wenlo, а этот сеанс изменил те же настройки (%2): в файле остались его изменения; изменения сеанса сохранить не удалось: %3</translation>
    </message>
    <message>
        <source>"%1" is not read: it is no Key=value line</source>
        <translation>«%1» не прочитано: это не строка вида Ключ=значение</translation>
    </message>
    <message>
        <source>%1 is not read: there is no such setting</source>
        <translation>%1 не прочитано: такой настройки нет</translation>
    </message>
    <message>
        <source>%1 is not read: a text needs double quotes (%1="%2")</source>
        <translation>%1 не прочитано: текст нужно заключить в двойные кавычки (%1="%2")</translation>
    </message>
    <message>
        <source>%1 is not read: a text is written in double quotes, with \\, \" and \n for a backslash, a quote and a line break</source>
        <translation>%1 не прочитано: текст пишется в двойных кавычках, обратная косая черта, кавычка и перевод строки — как \\, \" и \n</translation>
    </message>
    <message>
        <source>%1 is not read: it wants true or false, not %2</source>
        <translation>%1 не прочитано: нужно true или false, а не %2</translation>
    </message>
    <message>
        <source>%1 is not read: it wants a whole number from 0 to 4294967295, not %2</source>
        <translation>%1 не прочитано: нужно целое число от 0 до 4294967295, а не %2</translation>
    </message>
    <message numerus="yes">
        <source>%n more lines are not read</source>
        <translation>
            <numerusform>ещё %n строка не прочитана</numerusform>
            <numerusform>ещё %n строки не прочитаны</numerusform>
            <numerusform>ещё %n строк не прочитано</numerusform>
        </translation>
    </message>
    <message>
        <source>another wenlo runs on %1</source>
        <translation>на %1 уже работает другой wenlo</translation>
    </message>
    <message>
        <source>%1: this run's settings are not saved there</source>
        <translation>%1: настройки этого сеанса туда не сохраняются</translation>
    </message>
    <message>
        <source>%1 belongs to user %2, and wenlo running as root writes nothing into it</source>
        <translation>%1 принадлежит пользователю %2, и wenlo, запущенный от root, ничего туда не записывает</translation>
    </message>
    <message>
        <source>%1 is a link</source>
        <translation>%1 является ссылкой</translation>
    </message>
    <message>
        <source>%1 is a link of user %2, which wenlo running as root does not follow</source>
        <translation>%1 — ссылка пользователя %2, по которой wenlo, запущенный от root, не переходит</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 не является папкой</translation>
    </message>
    <message>
        <source>HOME (%1) cannot be used: %2</source>
        <translation>HOME (%1) нельзя использовать: %2</translation>
    </message>
    <message>
        <source>HOME (%1) is not an absolute path</source>
        <translation>HOME (%1) не является абсолютным путём</translation>
    </message>
    <message>
        <source>HOME is empty</source>
        <translation>HOME пуста</translation>
    </message>
    <message>
        <source>HOME is not set</source>
        <translation>HOME не задана</translation>
    </message>
    <message>
        <source>The changes of this run are kept in memory only: nothing is saved. A folder given with -b:DIR or a file given with --config FILE keeps them.</source>
        <translation>Изменения этого запуска хранятся только в памяти: ничего не сохраняется. Чтобы сохранить их, укажите папку ключом -b:DIR или файл ключом --config FILE.</translation>
    </message>
    <message>
        <source>The configuration folder %1 cannot be used: %2. The settings in it were not read.</source>
        <translation>Папку настроек %1 нельзя использовать: %2. Настройки из неё не прочитаны.</translation>
    </message>
    <message>
        <source>The configuration folder %1 is read-only: its settings were read, but the changes of this run cannot be saved there.</source>
        <translation>Папка настроек %1 доступна только для чтения: настройки из неё прочитаны, но изменения этого запуска сохранить туда нельзя.</translation>
    </message>
    <message>
        <source>There is no folder for the configuration: %1. wenlo starts with the defaults.</source>
        <translation>Нет папки для настроек: %1. wenlo запускается с настройками по умолчанию.</translation>
    </message>
    <message>
        <source>XDG_CONFIG_HOME (%1) is not a folder</source>
        <translation>XDG_CONFIG_HOME (%1) не является папкой</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>не удаётся открыть %1: %2</translation>
    </message>
    <message>
        <source>it cannot be made</source>
        <translation>её не удаётся создать</translation>
    </message>
    <message>
        <source>the folder %1 given with %2 cannot be used: %3</source>
        <translation>папку %1, указанную ключом %2, нельзя использовать: %3</translation>
    </message>
    <message>
        <source>Built-in sample contacts and clients (XMPP, IRC): no account is connected.</source>
        <translation>Встроенные примеры контактов и клиентов (XMPP, IRC): ни одна учётная запись не подключена.</translation>
    </message>
    <message>
        <source>This desktop has no system tray: the main window keeps its task-bar button, so that it can always be brought back.</source>
        <translation>На этом рабочем столе нет системного лотка: главное окно сохраняет кнопку на панели задач, чтобы его всегда можно было вернуть.</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Настройки…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>The configuration in %1 was read, but the changes of this run cannot be saved there: %2.</source>
        <translation>Настройки из %1 прочитаны, но изменения этого запуска сохранить туда нельзя: %2.</translation>
    </message>
</context>
</TS>
