<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AddressField</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>%1, part %2 of 4</source>
        <translation>%1, Teil %2 von 4</translation>
    </message>
</context>
<context>
    <name>Boxes</name>
    <message>
        <source>crc32 error!</source>
        <translation>CRC-32-Fehler!</translation>
    </message>
    <message>
        <source>Image file check error!</source>
        <translation>Prüfung der Image-Datei fehlgeschlagen!</translation>
    </message>
    <message>
        <source>AppUpgrade::connect error!
</source>
        <translation>AppUpgrade::connect-Fehler!
</translation>
    </message>
    <message>
        <source>Connect failure!</source>
        <translation>Verbindung fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Send failure!</source>
        <translation>Senden fehlgeschlagen!</translation>
    </message>
    <message>
        <source>None of the selected rows has an address a device can have; nothing was sent.</source>
        <translation>Keine der ausgewählten Zeilen hat eine Adresse, die ein Gerät haben kann; es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Every selected device already runs this image (the history says so); nothing was sent.</source>
        <translation>Jedes ausgewählte Gerät läuft bereits mit diesem Image (laut Verlauf); es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>CloseQuestion</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 und %n weiteres</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices are still being upgraded.</source>
        <translation>
            <numerusform>%n Gerät wird noch aktualisiert.</numerusform>
            <numerusform>%n Geräte werden noch aktualisiert.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more have not started yet; closing leaves them out.</source>
        <translation>
            <numerusform>%n weiteres hat noch nicht begonnen; beim Schließen wird es ausgelassen.</numerusform>
            <numerusform>%n weitere haben noch nicht begonnen; beim Schließen werden sie ausgelassen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Already have the whole image and may be writing it: %1.</source>
        <translation>
            <numerusform>Hat bereits das ganze Image und schreibt es womöglich gerade: %1.</numerusform>
            <numerusform>Haben bereits das ganze Image und schreiben es womöglich gerade: %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>A device whose connection is cut while it writes its image may be left without firmware.</source>
        <translation>Ein Gerät, dessen Verbindung getrennt wird, während es sein Image schreibt, kann ohne Firmware zurückbleiben.</translation>
    </message>
    <message>
        <source>&amp;Keep upgrading</source>
        <translation>&amp;Weiter aktualisieren</translation>
    </message>
    <message>
        <source>Close &amp;when these finish</source>
        <translation>Schließen, &amp;wenn diese fertig sind</translation>
    </message>
    <message>
        <source>C&amp;lose and cut</source>
        <translation>Schließen und &amp;trennen</translation>
    </message>
</context>
<context>
    <name>Controls</name>
    <message>
        <source>Upgrade</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Checks the image file and sends it to the device at the address, or to every highlighted device</source>
        <translation>Prüft die Image-Datei und sendet sie an das Gerät unter der Adresse oder an jedes markierte Gerät</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Shows or hides what has happened, line by line</source>
        <translation>Zeigt oder verbirgt, was geschehen ist, Zeile für Zeile</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Closes the tool</source>
        <translation>Schließt das Programm</translation>
    </message>
    <message>
        <source>Image file</source>
        <translation>Image-Datei</translation>
    </message>
    <message>
        <source>The image that Upgrade sends; chosen with Select or by dropping the file on the window</source>
        <translation>Das Image, das „Aktualisieren“ sendet; gewählt mit „Wählen“ oder indem die Datei auf das Fenster gezogen wird</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Chooses the image file</source>
        <translation>Wählt die Image-Datei</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>Geräteadresse</translation>
    </message>
    <message>
        <source>The address of the device to upgrade; it follows the highlighted row</source>
        <translation>Die Adresse des zu aktualisierenden Geräts; sie folgt der markierten Zeile</translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation>Neustart</translation>
    </message>
    <message>
        <source>Tells the device to restart after a successful upgrade</source>
        <translation>Weist das Gerät an, nach erfolgreicher Aktualisierung neu zu starten</translation>
    </message>
    <message>
        <source>The state of the upgrade</source>
        <translation>Der Stand der Aktualisierung</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>Fortschritt der Aktualisierung</translation>
    </message>
    <message>
        <source>How far the device has got, in percent</source>
        <translation>Wie weit das Gerät ist, in Prozent</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>The devices that answered the search, newest first, with the state of their upgrade and the last one recorded</source>
        <translation>Die Geräte, die auf die Suche geantwortet haben, die neuesten zuerst, mit dem Stand ihrer Aktualisierung und der zuletzt aufgezeichneten</translation>
    </message>
    <message>
        <source>What the check of the chosen image found</source>
        <translation>Was die Prüfung des gewählten Images ergab</translation>
    </message>
    <message>
        <source>Finds devices on the local network and upgrades their firmware</source>
        <translation>Findet Geräte im lokalen Netz und aktualisiert ihre Firmware</translation>
    </message>
    <message>
        <source>Asks the devices on the network to answer again; the list keeps its order, and the site&apos;s devices that do not answer are listed as missing</source>
        <translation>Bittet die Geräte im Netz, erneut zu antworten; die Liste behält ihre Reihenfolge, und Geräte des Standorts, die nicht antworten, werden als fehlend geführt</translation>
    </message>
</context>
<context>
    <name>DeviceListFeed</name>
    <message numerus="yes">
        <source>The list is full at %1 devices: %Ln more answers left out.</source>
        <translation>
            <numerusform>Die Liste ist mit %1 Geräten voll: %Ln weitere Antwort ausgelassen.</numerusform>
            <numerusform>Die Liste ist mit %1 Geräten voll: %Ln weitere Antworten ausgelassen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln answers came too fast and were left out; Search lists them again.</source>
        <translation>
            <numerusform>%Ln Antwort kam zu schnell und wurde ausgelassen; „Suchen“ listet sie erneut.</numerusform>
            <numerusform>%Ln Antworten kamen zu schnell und wurden ausgelassen; „Suchen“ listet sie erneut.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceListMenu</name>
    <message>
        <source>Select &amp;failed</source>
        <translation>&amp;Fehlgeschlagene markieren</translation>
    </message>
    <message>
        <source>Show &amp;only failed</source>
        <translation>&amp;Nur fehlgeschlagene zeigen</translation>
    </message>
    <message>
        <source>Show only &amp;missing</source>
        <translation>Nur f&amp;ehlende zeigen</translation>
    </message>
    <message>
        <source>F&amp;ilter...</source>
        <translation>F&amp;iltern …</translation>
    </message>
    <message>
        <source>Save &amp;report...</source>
        <translation>&amp;Bericht speichern …</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>For&amp;get</source>
        <translation>&amp;Vergessen</translation>
    </message>
</context>
<context>
    <name>DeviceStatus</name>
    <message>
        <source>Not started</source>
        <translation>Nicht begonnen</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Success, back after %1 s</source>
        <translation>Erfolg, zurück nach %1 s</translation>
    </message>
    <message>
        <source>Success, rebooted</source>
        <translation>Erfolg, neu gestartet</translation>
    </message>
    <message>
        <source>Not back: no answer after its reboot</source>
        <translation>Nicht zurück: keine Antwort nach dem Neustart</translation>
    </message>
    <message>
        <source>Unknown: %1</source>
        <translation>Unbekannt: %1</translation>
    </message>
    <message>
        <source>Stopped: rebooted, not yet back</source>
        <translation>Gestoppt: neu gestartet, noch nicht zurück</translation>
    </message>
    <message>
        <source>Stopped: %1</source>
        <translation>Gestoppt: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>%1 (not tried again)</source>
        <translation>%1 (nicht erneut versucht)</translation>
    </message>
    <message>
        <source>the device reported failure</source>
        <translation>das Gerät meldete einen Fehlschlag</translation>
    </message>
    <message>
        <source>connect refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>no answer to connect</source>
        <translation>keine Antwort auf den Verbindungsaufbau</translation>
    </message>
    <message>
        <source>cannot reach it</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>no socket for it</source>
        <translation>kein Socket dafür</translation>
    </message>
    <message>
        <source>hung up while sending</source>
        <translation>beim Senden aufgelegt</translation>
    </message>
    <message>
        <source>went silent while sending</source>
        <translation>beim Senden verstummt</translation>
    </message>
    <message>
        <source>hung up while burning</source>
        <translation>beim Schreiben aufgelegt</translation>
    </message>
    <message>
        <source>hung up after the whole image</source>
        <translation>nach dem ganzen Image aufgelegt</translation>
    </message>
    <message>
        <source>went silent while burning</source>
        <translation>beim Schreiben verstummt</translation>
    </message>
    <message>
        <source>went silent after the whole image</source>
        <translation>nach dem ganzen Image verstummt</translation>
    </message>
    <message>
        <source>before anything was sent</source>
        <translation>bevor etwas gesendet wurde</translation>
    </message>
    <message>
        <source>while sending; it did not get the whole image</source>
        <translation>beim Senden; es hat nicht das ganze Image erhalten</translation>
    </message>
    <message>
        <source>may still be writing; do not power it off</source>
        <translation>schreibt womöglich noch; nicht ausschalten</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>no usable address</source>
        <translation>keine brauchbare Adresse</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Connecting (attempt %1)</source>
        <translation>Verbindet (Versuch %1)</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindet</translation>
    </message>
    <message>
        <source>Sending %1 %</source>
        <translation>Sendet %1 %</translation>
    </message>
    <message>
        <source>Burning %1 %</source>
        <translation>Schreibt %1 %</translation>
    </message>
    <message>
        <source>Waiting to retry (attempt %1 of %2)</source>
        <translation>Wartet auf neuen Versuch (Versuch %1 von %2)</translation>
    </message>
    <message>
        <source>Waiting to retry (attempt %1 of %2): %3</source>
        <translation>Wartet auf neuen Versuch (Versuch %1 von %2): %3</translation>
    </message>
    <message>
        <source>Rebooting</source>
        <translation>Startet neu</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>Fehlt</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes ago</source>
        <translation>
            <numerusform>vor %n Minute</numerusform>
            <numerusform>vor %n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours ago</source>
        <translation>
            <numerusform>vor %n Stunde</numerusform>
            <numerusform>vor %n Stunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation>
            <numerusform>vor %n Tag</numerusform>
            <numerusform>vor %n Tagen</numerusform>
        </translation>
    </message>
    <message>
        <source>Missing, last seen %1</source>
        <translation>Fehlt, zuletzt gesehen %1</translation>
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
        <translation>Status</translation>
    </message>
    <message>
        <source>Last upgrade</source>
        <translation>Letzte Aktualisierung</translation>
    </message>
    <message>
        <source>, no news for %1 s</source>
        <translation>, seit %1 s keine Meldung</translation>
    </message>
</context>
<context>
    <name>HistoryColumn</name>
    <message>
        <source>The upgrade history (%1) cannot be read: %2.</source>
        <translation>Der Aktualisierungsverlauf (%1) kann nicht gelesen werden: %2.</translation>
    </message>
    <message numerus="yes">
        <source>%n lines of the upgrade history could not be read and were skipped.</source>
        <translation>
            <numerusform>%n Zeile des Aktualisierungsverlaufs konnte nicht gelesen werden und wurde übersprungen.</numerusform>
            <numerusform>%n Zeilen des Aktualisierungsverlaufs konnten nicht gelesen werden und wurden übersprungen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Upgrades are not being recorded in the history (%1): %2.</source>
        <translation>Aktualisierungen werden nicht im Verlauf aufgezeichnet (%1): %2.</translation>
    </message>
    <message>
        <source>success</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>erfolgreich</translation>
    </message>
    <message>
        <source>failure</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>unknown</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>error</source>
        <extracomment>The result of a device&apos;s last upgrade, at the end of the Last upgrade column.</extracomment>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>IDD_ABOUTBOX</name>
    <message>
        <source>About Ketra Upgrade Tool</source>
        <translation>Über Ketra Upgrade Tool</translation>
    </message>
    <message>
        <source>Upgrades device firmware</source>
        <translation>Aktualisiert die Firmware von Geräten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>IDD_MAIN_DIALOG</name>
    <message>
        <source>Varrow Ketra Upgrade Tool</source>
        <translation>Varrow Ketra Upgrade Tool</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>&amp;Image:</source>
        <translation>&amp;Image:</translation>
    </message>
    <message>
        <source>Se&amp;lect</source>
        <translation>&amp;Wählen</translation>
    </message>
    <message>
        <source>I&amp;P:</source>
        <translation>I&amp;P:</translation>
    </message>
    <message>
        <source>&amp;Reboot</source>
        <translation>&amp;Neustart</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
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
        <translation>Ordner vertrauenswürdiger Schlüssel übersprungen: %1</translation>
    </message>
    <message>
        <source>Trusted key file skipped: %1</source>
        <translation>Datei eines vertrauenswürdigen Schlüssels übersprungen: %1</translation>
    </message>
    <message>
        <source>(owner uid %1, mode %2)</source>
        <translation>(Besitzer-UID %1, Modus %2)</translation>
    </message>
    <message>
        <source>%1: %2 belongs to another user %3.</source>
        <translation>%1: %2 gehört einem anderen Benutzer %3.</translation>
    </message>
    <message>
        <source>%1: %2 can be written by other users %3.</source>
        <translation>%1: %2 kann von anderen Benutzern geschrieben werden %3.</translation>
    </message>
    <message>
        <source>%1: where %2 leads cannot be told.</source>
        <translation>%1: wohin %2 führt, lässt sich nicht feststellen.</translation>
    </message>
    <message>
        <source>Keys are trusted, but no trusted key file can be used: no image is accepted until one can.</source>
        <translation>Es gibt vertrauenswürdige Schlüssel, aber keine ihrer Dateien ist brauchbar: Kein Image wird angenommen, bis eine es ist.</translation>
    </message>
    <message>
        <source>The image has no signature (%1), and images must be signed by a trusted key.</source>
        <translation>Das Image hat keine Signatur (%1), und Images müssen von einem vertrauenswürdigen Schlüssel signiert sein.</translation>
    </message>
    <message>
        <source>The image&apos;s signature %1 cannot be read.</source>
        <translation>Die Signatur %1 des Images kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The image&apos;s signature %1 is damaged.</source>
        <translation>Die Signatur %1 des Images ist beschädigt.</translation>
    </message>
    <message>
        <source>The image is signed by key %1, which is not trusted.</source>
        <translation>Das Image ist mit Schlüssel %1 signiert, dem nicht vertraut wird.</translation>
    </message>
    <message>
        <source>The image&apos;s signature (key %1) does not match it: the image was changed after it was signed, or the signature is of another file.</source>
        <translation>Die Signatur des Images (Schlüssel %1) passt nicht zu ihm: Das Image wurde nach dem Signieren geändert, oder die Signatur gehört zu einer anderen Datei.</translation>
    </message>
    <message>
        <source>The comment of the image&apos;s signature (key %1) was changed after signing.</source>
        <translation>Der Kommentar der Signatur des Images (Schlüssel %1) wurde nach dem Signieren geändert.</translation>
    </message>
    <message>
        <source>The image&apos;s signature was refused.</source>
        <translation>Die Signatur des Images wurde abgelehnt.</translation>
    </message>
    <message>
        <source>Damaged: its CRC-32 does not match its trailer</source>
        <translation>Beschädigt: seine CRC-32 passt nicht zum Trailer</translation>
    </message>
    <message>
        <source>Cannot be used as an image</source>
        <translation>Nicht als Image verwendbar</translation>
    </message>
    <message>
        <source>CRC-32 good; not signature-checked</source>
        <translation>CRC-32 in Ordnung; Signatur nicht geprüft</translation>
    </message>
    <message>
        <source>CRC-32 good; signed by key %1</source>
        <translation>CRC-32 in Ordnung; signiert mit Schlüssel %1</translation>
    </message>
    <message>
        <source>CRC-32 good; signed by key %1 (%2)</source>
        <translation>CRC-32 in Ordnung; signiert mit Schlüssel %1 (%2)</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>Abgelehnt: %1</translation>
    </message>
    <message>
        <source>%1 Nothing was sent.</source>
        <translation>%1 Es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>ImageChoice</name>
    <message>
        <source>No file was given.</source>
        <translation>Es wurde keine Datei angegeben.</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 existiert nicht.</translation>
    </message>
    <message>
        <source>%1 is a folder, not an image file (*.img).</source>
        <translation>%1 ist ein Ordner, keine Image-Datei (*.img).</translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>%1 is not an image file (*.img).</source>
        <translation>%1 ist keine Image-Datei (*.img).</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Only an image file (*.img) can be dropped here.</source>
        <translation>Hier kann nur eine Image-Datei (*.img) abgelegt werden.</translation>
    </message>
    <message>
        <source>%1 files were dropped; drop one image file (*.img).</source>
        <translation>%1 Dateien wurden abgelegt; legen Sie eine Image-Datei (*.img) ab.</translation>
    </message>
    <message>
        <source>%1 is not a file on this computer.</source>
        <translation>%1 ist keine Datei auf diesem Computer.</translation>
    </message>
</context>
<context>
    <name>ImageField</name>
    <message>
        <source>File(*.img)</source>
        <translation>Datei (*.img)</translation>
    </message>
    <message>
        <source>Image refused: %1</source>
        <translation>Image abgelehnt: %1</translation>
    </message>
    <message>
        <source>Image chosen: %1</source>
        <translation>Image gewählt: %1</translation>
    </message>
    <message>
        <source>Checking the image...</source>
        <translation>Image wird geprüft …</translation>
    </message>
    <message>
        <source>Image checked: %1</source>
        <translation>Image geprüft: %1</translation>
    </message>
</context>
<context>
    <name>List</name>
    <message>
        <source>%1 icon. %2</source>
        <translation>Symbol %1. %2</translation>
    </message>
</context>
<context>
    <name>ListFilter</name>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>part of an ID, IP, MAC or status</source>
        <translation>Teil einer ID, IP, MAC oder eines Status</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Shows only the devices whose ID, IP, MAC or status contain this text; Escape shows all</source>
        <translation>Zeigt nur die Geräte, deren ID, IP, MAC oder Status diesen Text enthält; Escape zeigt alle</translation>
    </message>
    <message>
        <source>%1 of %2 shown, only those that did not succeed</source>
        <translation>%1 von %2 gezeigt, nur die nicht erfolgreichen</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>%1 von %2 gezeigt</translation>
    </message>
    <message>
        <source>%1 of %2 shown, only the missing devices</source>
        <translation>%1 von %2 gezeigt, nur die fehlenden Geräte</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>%1 %2 started.</source>
        <translation>%1 %2 gestartet.</translation>
    </message>
    <message>
        <source>Box: %1</source>
        <translation>Meldung: %1</translation>
    </message>
    <message>
        <source>Choose with Select, or drop an image file on the window</source>
        <translation>Mit „Wählen“ auswählen oder eine Image-Datei auf das Fenster ziehen</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>Geräteadresse</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>What has happened, oldest first; the text can be selected and copied</source>
        <translation>Was geschehen ist, das Älteste zuerst; der Text kann markiert und kopiert werden</translation>
    </message>
    <message>
        <source>Devices found and missing</source>
        <translation>Gefundene und fehlende Geräte</translation>
    </message>
    <message>
        <source>The window closes once the devices in progress finish.</source>
        <translation>Das Fenster schließt sich, sobald die laufenden Geräte fertig sind.</translation>
    </message>
    <message>
        <source>Closed during the upgrade: the connections in progress were cut.</source>
        <translation>Während der Aktualisierung geschlossen: Die laufenden Verbindungen wurden getrennt.</translation>
    </message>
    <message>
        <source>%1 (%2) did not answer the last search, so it is not upgraded. Press Search once it is back on the network.</source>
        <translation>%1 (%2) hat auf die letzte Suche nicht geantwortet und wird daher nicht aktualisiert. Drücken Sie „Suchen“, sobald es wieder im Netz ist.</translation>
    </message>
    <message numerus="yes">
        <source>None of the %n selected devices answered the last search, so none is upgraded. Press Search once they are back on the network.</source>
        <translation>
            <numerusform>Das ausgewählte Gerät hat auf die letzte Suche nicht geantwortet und wird daher nicht aktualisiert. Drücken Sie „Suchen“, sobald es wieder im Netz ist.</numerusform>
            <numerusform>Keines der %n ausgewählten Geräte hat auf die letzte Suche geantwortet, daher wird keines aktualisiert. Drücken Sie „Suchen“, sobald sie wieder im Netz sind.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices selected</source>
        <translation>
            <numerusform>%n Gerät ausgewählt</numerusform>
            <numerusform>%n Geräte ausgewählt</numerusform>
        </translation>
    </message>
    <message>
        <source>The filter&apos;s text was cleared: it hid devices that did not succeed.</source>
        <translation>Der Text des Filters wurde gelöscht: Er verbarg Geräte, die nicht erfolgreich waren.</translation>
    </message>
    <message numerus="yes">
        <source>%n devices forgotten: a search that hears them again lists them anew.</source>
        <translation>
            <numerusform>%n Gerät vergessen: Eine Suche, die es wieder hört, listet es neu.</numerusform>
            <numerusform>%n Geräte vergessen: Eine Suche, die sie wieder hört, listet sie neu.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message numerus="yes">
        <source>... and %n more</source>
        <translation>
            <numerusform>… und %n weitere</numerusform>
            <numerusform>… und %n weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n other messages were left out.</source>
        <translation>
            <numerusform>%n weitere Meldung wurde ausgelassen.</numerusform>
            <numerusform>%n weitere Meldungen wurden ausgelassen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Rollout</name>
    <message>
        <source>%1: &apos;%2&apos; is neither a number of devices nor a share such as 10%.</source>
        <translation>%1: „%2“ ist weder eine Anzahl von Geräten noch ein Anteil wie 10%.</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is out of range: %3.</source>
        <translation>%1: „%2“ liegt außerhalb des Bereichs: %3.</translation>
    </message>
    <message>
        <source>Waves</source>
        <translation>Wellen</translation>
    </message>
    <message>
        <source>a wave is at least 1 device, or a share above 0% and at most 100%</source>
        <translation>eine Welle umfasst mindestens 1 Gerät oder einen Anteil über 0 % und höchstens 100 %</translation>
    </message>
    <message>
        <source>Failures allowed</source>
        <translation>Erlaubte Fehlschläge</translation>
    </message>
    <message>
        <source>a share is at most 100%</source>
        <translation>ein Anteil beträgt höchstens 100 %</translation>
    </message>
    <message>
        <source>…</source>
        <translation>…</translation>
    </message>
    <message>
        <source>in %1 waves of %2, then %3</source>
        <translation>in %1 Wellen zu %2, dann %3</translation>
    </message>
    <message>
        <source>in waves of %1, then %2</source>
        <translation>in Wellen zu %1, dann %2</translation>
    </message>
    <message>
        <source>all at once</source>
        <translation>alle auf einmal</translation>
    </message>
    <message>
        <source>no stop for failures</source>
        <translation>kein Halt bei Fehlschlägen</translation>
    </message>
    <message>
        <source>stop after the first failure</source>
        <translation>Halt nach dem ersten Fehlschlag</translation>
    </message>
    <message numerus="yes">
        <source>stop after %n failures</source>
        <translation>
            <numerusform>Halt nach %n Fehlschlag</numerusform>
            <numerusform>Halt nach %n Fehlschlägen</numerusform>
        </translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
</context>
<context>
    <name>RunBar</name>
    <message>
        <source>Devices:</source>
        <translation>Geräte:</translation>
    </message>
    <message>
        <source>Done:</source>
        <translation>Fertig:</translation>
    </message>
    <message>
        <source>How far the device has got, in percent</source>
        <translation>Wie weit das Gerät ist, in Prozent</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>Close some programs or windows</source>
        <translation>Schließen Sie einige Programme oder Fenster</translation>
    </message>
    <message>
        <source>Allow this program to use the network</source>
        <translation>Erlauben Sie diesem Programm, das Netz zu nutzen</translation>
    </message>
    <message>
        <source>Turn IPv4 networking on</source>
        <translation>Schalten Sie IPv4 ein</translation>
    </message>
    <message>
        <source>Check the network settings</source>
        <translation>Prüfen Sie die Netzwerkeinstellungen</translation>
    </message>
    <message>
        <source>The search for devices cannot start: no network socket could be opened (%1). A device can still be upgraded by typing its address. %2, then press Search to try again.</source>
        <translation>Die Suche nach Geräten kann nicht beginnen: Es konnte kein Netzwerk-Socket geöffnet werden (%1). Ein Gerät kann weiterhin über seine eingetippte Adresse aktualisiert werden. %2 und drücken Sie dann „Suchen“, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>Search sent to %1, UDP port %2.</source>
        <translation>Suche gesendet an %1, UDP-Port %2.</translation>
    </message>
    <message>
        <source>%1 found</source>
        <translation>%1 gefunden</translation>
    </message>
    <message>
        <source>%1 found, %2 missing</source>
        <translation>%1 gefunden, %2 fehlen</translation>
    </message>
</context>
<context>
    <name>SearchControl</name>
    <message>
        <source>Answers that found no room in the list</source>
        <translation>Antworten, die keinen Platz in der Liste fanden</translation>
    </message>
    <message numerus="yes">
        <source>%n devices did not answer again: they are listed as missing.</source>
        <translation>
            <numerusform>%n Gerät hat nicht erneut geantwortet: Es wird als fehlend geführt.</numerusform>
            <numerusform>%n Geräte haben nicht erneut geantwortet: Sie werden als fehlend geführt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices did not answer again and were taken off the list.</source>
        <translation>
            <numerusform>%n Gerät hat nicht erneut geantwortet und wurde aus der Liste entfernt.</numerusform>
            <numerusform>%n Geräte haben nicht erneut geantwortet und wurden aus der Liste entfernt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed.</source>
        <translation>
            <numerusform>%n Gerät gelistet.</numerusform>
            <numerusform>%n Geräte gelistet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices listed: %1.</source>
        <translation>
            <numerusform>%n Gerät gelistet: %1.</numerusform>
            <numerusform>%n Geräte gelistet: %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SiteDevices</name>
    <message>
        <source>there is no folder for it</source>
        <translation>es gibt keinen Ordner dafür</translation>
    </message>
    <message>
        <source>it is a symbolic link, and they are never kept through one</source>
        <translation>es ist ein symbolischer Link, und sie werden nie über einen solchen gespeichert</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>other users could change it or its folder, so it is not used</source>
        <translation>andere Benutzer könnten es oder seinen Ordner ändern, daher wird es nicht verwendet</translation>
    </message>
    <message>
        <source>it is damaged or not a database; it is left as it is</source>
        <translation>es ist beschädigt oder keine Datenbank; es bleibt, wie es ist</translation>
    </message>
    <message>
        <source>it is another program&apos;s database; it is left as it is</source>
        <translation>es ist die Datenbank eines anderen Programms; es bleibt, wie es ist</translation>
    </message>
    <message>
        <source>a later release wrote it; it is left as it is</source>
        <translation>eine neuere Version hat es geschrieben; es bleibt, wie es ist</translation>
    </message>
    <message>
        <source>another program has held it for too long</source>
        <translation>ein anderes Programm hält es zu lange belegt</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>The site&apos;s devices are not being remembered (%1): %2.</source>
        <translation>Die Geräte des Standorts werden nicht gespeichert (%1): %2.</translation>
    </message>
</context>
<context>
    <name>StatusIcons</name>
    <message>
        <source>empty circle</source>
        <translation>leerer Kreis</translation>
    </message>
    <message>
        <source>arrow</source>
        <translation>Pfeil</translation>
    </message>
    <message>
        <source>circular arrow</source>
        <translation>Kreispfeil</translation>
    </message>
    <message>
        <source>tick</source>
        <translation>Häkchen</translation>
    </message>
    <message>
        <source>cross</source>
        <translation>Kreuz</translation>
    </message>
    <message>
        <source>question mark</source>
        <translation>Fragezeichen</translation>
    </message>
    <message>
        <source>exclamation mark</source>
        <translation>Ausrufezeichen</translation>
    </message>
    <message>
        <source>square</source>
        <translation>Quadrat</translation>
    </message>
    <message>
        <source>dash</source>
        <translation>Strich</translation>
    </message>
    <message>
        <source>struck-out circle</source>
        <translation>durchgestrichener Kreis</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>About Ketra Upgrade Tool(&amp;A)...</source>
        <translation>&amp;Über Ketra Upgrade Tool …</translation>
    </message>
    <message>
        <source>Windows socket initial error。</source>
        <translation>Fehler beim Start der Sockets.</translation>
    </message>
</context>
<context>
    <name>UpgradeChoice</name>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2)?</source>
        <translation>
            <numerusform>%n Gerät mit %1 (%2) aktualisieren?</numerusform>
            <numerusform>%n Geräte mit %1 (%2) aktualisieren?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Upgrade %n devices with %1 (%2) %3?</source>
        <translation>
            <numerusform>%n Gerät mit %1 (%2) %3 aktualisieren?</numerusform>
            <numerusform>%n Geräte mit %1 (%2) %3 aktualisieren?</numerusform>
        </translation>
    </message>
    <message>
        <source>

They are not told to reboot (Reboot is not ticked).</source>
        <translation>

Sie werden nicht zum Neustart angewiesen („Neustart“ ist nicht angekreuzt).</translation>
    </message>
    <message>
        <source>

Each is told to reboot after a success, and checked to come back.</source>
        <translation>

Jedes wird nach einem Erfolg zum Neustart angewiesen und geprüft, ob es zurückkommt.</translation>
    </message>
    <message>
        <source>

Each is told to reboot after a success; whether it comes back cannot be checked, since the search has no socket.</source>
        <translation>

Jedes wird nach einem Erfolg zum Neustart angewiesen; ob es zurückkommt, lässt sich nicht prüfen, da die Suche keinen Socket hat.</translation>
    </message>
    <message numerus="yes">
        <source>%n have no address a device can have</source>
        <translation>
            <numerusform>%n hat keine Adresse, die ein Gerät haben kann</numerusform>
            <numerusform>%n haben keine Adresse, die ein Gerät haben kann</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n have an address another one has</source>
        <translation>
            <numerusform>%n hat eine Adresse, die auch ein anderes hat</numerusform>
            <numerusform>%n haben eine Adresse, die auch ein anderes hat</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows are missing devices (they did not answer the last search): left out.</source>
        <translation>
            <numerusform>

%n der ausgewählten Zeilen ist ein fehlendes Gerät (es hat auf die letzte Suche nicht geantwortet): ausgelassen.</numerusform>
            <numerusform>

%n der ausgewählten Zeilen sind fehlende Geräte (sie haben auf die letzte Suche nicht geantwortet): ausgelassen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>

%n of the selected rows will be skipped and sent nothing: %1.</source>
        <translation>
            <numerusform>

%n der ausgewählten Zeilen wird übersprungen und erhält nichts: %1.</numerusform>
            <numerusform>

%n der ausgewählten Zeilen werden übersprungen und erhalten nichts: %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of them already run this image</source>
        <translation>
            <numerusform>%n davon läuft bereits mit diesem Image</numerusform>
            <numerusform>%n davon laufen bereits mit diesem Image</numerusform>
        </translation>
    </message>
    <message>
        <source>

%1 (the history says so): left out.</source>
        <translation>

%1 (laut Verlauf): ausgelassen.</translation>
    </message>
    <message>
        <source>

%1 (the history says so): upgraded again.</source>
        <translation>

%1 (laut Verlauf): erneut aktualisiert.</translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n unknown</source>
        <translation>
            <numerusform>%n unbekannt</numerusform>
            <numerusform>%n unbekannt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not back after the reboot</source>
        <translation>
            <numerusform>%n nach dem Neustart nicht zurück</numerusform>
            <numerusform>%n nach dem Neustart nicht zurück</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n stopped</source>
        <translation>
            <numerusform>%n gestoppt</numerusform>
            <numerusform>%n gestoppt</numerusform>
        </translation>
    </message>
    <message>
        <source>Halted: %1 failed, more than the %2 allowed; %3 of %4 done</source>
        <translation>Angehalten: %1 fehlgeschlagen, mehr als die erlaubten %2; %3 von %4 fertig</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>%1 von %2 fertig</translation>
    </message>
    <message>
        <source>Wave %1 of %2: %3</source>
        <translation>Welle %1 von %2: %3</translation>
    </message>
    <message numerus="yes">
        <source>%n not started</source>
        <translation>
            <numerusform>%n nicht begonnen</numerusform>
            <numerusform>%n nicht begonnen</numerusform>
        </translation>
    </message>
    <message>
        <source>

Did not succeed:
%1</source>
        <translation>

Nicht erfolgreich:
%1</translation>
    </message>
    <message numerus="yes">
        <source>
... and %n more</source>
        <translation>
            <numerusform>
… und %n weiteres</numerusform>
            <numerusform>
… und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 upgraded</source>
        <translation>%1 aktualisiert</translation>
    </message>
    <message numerus="yes">
        <source>Halted: %n devices did not succeed, more than the %1 allowed, so no more were started.

</source>
        <translation>
            <numerusform>Angehalten: %n Gerät war nicht erfolgreich, mehr als die erlaubten %1, daher wurden keine weiteren begonnen.

</numerusform>
            <numerusform>Angehalten: %n Geräte waren nicht erfolgreich, mehr als die erlaubten %1, daher wurden keine weiteren begonnen.

</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Halted once %n devices had not succeeded, more than the %1 allowed, but every device had been started by then.

</source>
        <translation>
            <numerusform>Angehalten, als %n Gerät nicht erfolgreich war, mehr als die erlaubten %1, doch bis dahin waren alle Geräte begonnen.

</numerusform>
            <numerusform>Angehalten, als %n Geräte nicht erfolgreich waren, mehr als die erlaubten %1, doch bis dahin waren alle Geräte begonnen.

</numerusform>
        </translation>
    </message>
    <message>
        <source>

The devices that did not succeed and those never started are left selected: once the cause is found, Upgrade goes on with them.</source>
        <translation>

Die nicht erfolgreichen und die nie begonnenen Geräte bleiben markiert: Sobald die Ursache gefunden ist, macht „Aktualisieren“ mit ihnen weiter.</translation>
    </message>
    <message>
        <source>

The devices that did not succeed are left selected: Upgrade tries them again.</source>
        <translation>

Die nicht erfolgreichen Geräte bleiben markiert: „Aktualisieren“ versucht sie erneut.</translation>
    </message>
</context>
<context>
    <name>UpgradeJob</name>
    <message numerus="yes">
        <source>Upgrade of %n devices started: image %1.</source>
        <translation>
            <numerusform>Aktualisierung von %n Gerät begonnen: Image %1.</numerusform>
            <numerusform>Aktualisierung von %n Geräten begonnen: Image %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Checking:</source>
        <translation>Prüfung:</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>Upgrade started: image %1, device %2.</source>
        <translation>Aktualisierung begonnen: Image %1, Gerät %2.</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keines)</translation>
    </message>
    <message>
        <source>(no address)</source>
        <translation>(keine Adresse)</translation>
    </message>
    <message>
        <source>Upgrade stopped before any device was started.</source>
        <translation>Aktualisierung gestoppt, bevor ein Gerät begonnen wurde.</translation>
    </message>
    <message>
        <source>Upgrade refused: %1</source>
        <translation>Aktualisierung abgelehnt: %1</translation>
    </message>
    <message>
        <source>Upgrade over before the device answered.</source>
        <translation>Aktualisierung beendet, bevor das Gerät antwortete.</translation>
    </message>
    <message>
        <source>The history could not be read (%1): devices already upgraded with this image cannot be told apart.</source>
        <translation>Der Verlauf konnte nicht gelesen werden (%1): Bereits mit diesem Image aktualisierte Geräte lassen sich nicht unterscheiden.</translation>
    </message>
    <message>
        <source>Upgrade not started.</source>
        <translation>Aktualisierung nicht begonnen.</translation>
    </message>
    <message>
        <source>Every device already runs this image: nothing was sent.</source>
        <translation>Jedes Gerät läuft bereits mit diesem Image: Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Device: %1 %2%</source>
        <translation>Gerät: %1 %2 %</translation>
    </message>
    <message>
        <source>Upgrade over: %1</source>
        <translation>Aktualisierung beendet: %1</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Starts no further device; those in progress finish</source>
        <translation>Beginnt kein weiteres Gerät; die laufenden werden fertig</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Checks the image file and sends it to the device at the address, or to every highlighted device</source>
        <translation>Prüft die Image-Datei und sendet sie an das Gerät unter der Adresse oder an jedes markierte Gerät</translation>
    </message>
    <message>
        <source>Stop: no further device is started; those in progress finish.</source>
        <translation>Stopp: Kein weiteres Gerät wird begonnen; die laufenden werden fertig.</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Wird gestoppt</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Report saved: %1</source>
        <translation>Bericht gespeichert: %1</translation>
    </message>
    <message>
        <source>Report not saved: %1</source>
        <translation>Bericht nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>The report could not be saved to %1: %2.</source>
        <translation>Der Bericht konnte nicht unter %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Save &amp;report...</source>
        <translation>&amp;Bericht speichern …</translation>
    </message>
</context>
<context>
    <name>UpgradeQuestion</name>
    <message>
        <source>&amp;Waves:</source>
        <translation>&amp;Wellen:</translation>
    </message>
    <message>
        <source>Sizes of the waves, each started once the one before has its outcomes: numbers of devices or shares such as 10%, the last repeated (1,10%,100%)</source>
        <translation>Größen der Wellen, jede begonnen, sobald die vorige ihre Ergebnisse hat: Anzahlen von Geräten oder Anteile wie 10%, die letzte wiederholt (1,10%,100%)</translation>
    </message>
    <message>
        <source>&amp;Failures allowed:</source>
        <translation>Erlaubte &amp;Fehlschläge:</translation>
    </message>
    <message>
        <source>A number of devices, or a share of all of them such as 5%: once more have not succeeded, no more devices are started</source>
        <translation>Eine Anzahl von Geräten oder ein Anteil aller, etwa 5%: Sobald mehr nicht erfolgreich waren, werden keine weiteren Geräte begonnen</translation>
    </message>
    <message numerus="yes">
        <source>&amp;Leave out the %n devices that already run this image</source>
        <translation>
            <numerusform>Das Gerät, das bereits mit diesem Image läuft, &amp;auslassen</numerusform>
            <numerusform>Die %n Geräte, die bereits mit diesem Image laufen, &amp;auslassen</numerusform>
        </translation>
    </message>
    <message>
        <source>The history says their last upgrade with this very image succeeded</source>
        <translation>Laut Verlauf war ihre letzte Aktualisierung mit genau diesem Image erfolgreich</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>UpgradeTexts</name>
    <message>
        <source>The device stopped answering for %1 s; the upgrade was stopped. Check the device and try again.</source>
        <translation>Das Gerät hat %1 s lang nicht geantwortet; die Aktualisierung wurde gestoppt. Prüfen Sie das Gerät und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>it is a symbolic link, and the history is never kept through one</source>
        <translation>es ist ein symbolischer Link, und der Verlauf wird nie über einen solchen geführt</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
</context>
</TS>
