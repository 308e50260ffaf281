<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Version </source>
        <translation>Version </translation>
    </message>
    <message>
        <source>&lt;a href=&quot;%1&quot;&gt;License agreement&lt;/a&gt;</source>
        <translation>&lt;a href="%1"&gt;Lizenzvereinbarung&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&lt;b&gt;Vellumo&lt;/b&gt;</source>
        <translation>&lt;b&gt;Vellumo&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>Authentication failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Please, correct your username or password and try again.</source>
        <translation>Bitte korrigieren Sie Benutzernamen oder Passwort und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>You are not authorized to connect from this IP address.</source>
        <translation>Von dieser IP-Adresse aus dürfen Sie sich nicht verbinden.</translation>
    </message>
    <message>
        <source>Your account or reading room is blocked. Contact system administrator.</source>
        <translation>Ihr Konto oder Lesesaal ist gesperrt. Wenden Sie sich an die Systemverwaltung.</translation>
    </message>
    <message>
        <source>You cannot login in this room.</source>
        <translation>In diesem Lesesaal können Sie sich nicht anmelden.</translation>
    </message>
    <message>
        <source>Connection error.</source>
        <translation>Verbindungsfehler.</translation>
    </message>
    <message>
        <source>Unexpected server error occured.</source>
        <translation>Unerwarteter Serverfehler.</translation>
    </message>
</context>
<context>
    <name>CredentialsDialogClass</name>
    <message>
        <source>Enter credentials</source>
        <translation>Anmeldedaten eingeben</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Enter your login here</source>
        <translation>Geben Sie hier Ihren Benutzernamen ein</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Enter your password here</source>
        <translation>Geben Sie hier Ihr Passwort ein</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Open a launch file from your library&apos;s portal to start reading.</source>
        <translation>Öffnen Sie eine Startdatei aus dem Portal Ihrer Bibliothek, um mit dem Lesen zu beginnen.</translation>
    </message>
    <message>
        <source>Launch file: %1</source>
        <translation>Startdatei: %1</translation>
    </message>
</context>
<context>
    <name>PasswordDialogClass</name>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>New password:</source>
        <translation>Neues Passwort:</translation>
    </message>
    <message>
        <source>Confirm new password:</source>
        <translation>Neues Passwort bestätigen:</translation>
    </message>
</context>
<context>
    <name>VellumoApplication</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>You should use a newer version of Vellumo application to connect to the server.</source>
        <translation>Für die Verbindung mit diesem Server brauchen Sie eine neuere Version von Vellumo.</translation>
    </message>
    <message>
        <source>You can download the latest version and install it now.</source>
        <translation>Sie können die neueste Version jetzt herunterladen und installieren.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
</context>
</TS>
