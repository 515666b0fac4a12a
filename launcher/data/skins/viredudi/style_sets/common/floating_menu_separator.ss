name
	FLOATING_MENU_SEPARATOR
image_filename
	menu_sep
image_path
	$HERE
